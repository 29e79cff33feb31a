// Voice messages (injected by a scripted client): the scripted transcript
// of voice-to-text and the online URL of a message's media.
#include "devserver/core/chat_core.h"
#include "devserver/core/message_access.h"
#include "devserver/core/message_actions.h"
#include "devserver/core/voice_store.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {
// Answers from the stored script, with no recognition taking place. The message must be visible to
// the caller, be a sound message and not be revoked before the transcript is looked up.
OpResult voiceToText(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString msgID = a.text("msgID", 64, true);
    // The value is dropped; the call stands before a.ok() so that a bad language argument is
    // refused.
    a.text("language", 64);
    if (!a.ok()) return a.invalid();
    const auto m = MessageAccess(ctx.core).visible(ctx.userID, msgID);
    if (!m) return actions::messageNotFound();
    if (m->elemType != SDK_ELEM_TYPE_SOUND || m->status == SDK_MSG_STATUS_LOCAL_REVOKED)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: not a voice message"));
    const auto transcript = VoiceStore(ctx.core).find(msgID);
    if (!transcript) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("voice not recognised"));
    // No stored row and a stored failure are different cases: the first answers SDK_ERR_FAILED,
    // the second the scripted code. With code 0 the text is the answer, even if it is empty.
    if (transcript->code != 0) return OpResult::fail(transcript->code, QStringLiteral("voice not recognised"));
    return OpResult::ok(transcript->text);
}

OpResult onlineUrl(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString msgID = a.text("msgID", 64, true);
    if (!a.ok()) return a.invalid();
    const auto m = MessageAccess(ctx.core).visible(ctx.userID, msgID);
    if (!m) return actions::messageNotFound();
    // The answer is the whole message as this user sees it, not a bare URL. Revocation is tested
    // separately because it is held in the status, not in the element type.
    static const QList<int> kMedia{SDK_ELEM_TYPE_SOUND, SDK_ELEM_TYPE_VIDEO, SDK_ELEM_TYPE_FILE, SDK_ELEM_TYPE_IMAGE};
    if (!kMedia.contains(m->elemType) || m->status == SDK_MSG_STATUS_LOCAL_REVOKED)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: no media in this message"));
    return OpResult::ok(MessageStore(ctx.core).toJson(*m, ctx.userID));
}
}  // namespace

// Creates no table, so VoiceStore::createTables must have run before the first voiceToText call.
void addVoiceOps(ChatCore& core) {
    OpTable& ops = core.ops();
    ops.add(QStringLiteral("message.voiceToText"), &voiceToText);
    ops.add(QStringLiteral("message.getOnlineUrl"), &onlineUrl);
}

}  // namespace velora::devserver
