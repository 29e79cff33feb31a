// Conversation drafts: one opaque text per conversation. Setting a draft
// brings a missing (or deleted) conversation into the list; clearing it
// leaves the conversation listed.
#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/message_actions.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {
// Drafts hold quotes, rich-text JSON and file lists.
constexpr int kMaxDraftLength = 1024 * 1024;

// Saves the draft on the caller's own conversation row and then queues a notification to the
// caller. Nothing is written until the id, the peer and the access have passed.
OpResult setDraft(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString conversationID = a.text("conversationID", 200, true);
    const QString draft = a.text("draftText", kMaxDraftLength);
    if (!a.ok()) return a.invalid();
    const auto parsed = ConversationStore::parseID(conversationID);
    if (!parsed)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: conversationID"));
    ChatCore& core = ctx.core;
    const QString owner = ctx.userID;
    const auto [type, peer] = *parsed;
    if (type == SDK_CONV_C2C) {
        if (!UserStore(core).exists(peer))
            return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: unknown user"));
    } else {
        // Group access is decided by a hook. Without one, groups are answered as not supported; a
        // non-zero code from the hook goes back to the client with its own description.
        const auto& access = core.hooks().groupHistoryAccess;
        if (!access) return OpResult::fail(SDK_ERR_NOT_SUPPORTED, QStringLiteral("not supported yet: group messages"));
        const GroupHistoryAccess granted = access(core, owner, peer);
        if (granted.code != 0) return OpResult::fail(granted.code, granted.desc);
    }
    ConversationStore store(core);
    ConversationRow row = store.rowOrNew(owner, type, peer);
    // Must be read before visible is set below, or a row that was hidden would be reported as
    // Changed instead of Created.
    const ConversationChange change = row.visible ? ConversationChange::Changed : ConversationChange::Created;
    row.visible = true;
    row.draftText = draft;
    // An empty draft clears the time too, so a time other than 0 goes only with a draft that has
    // text.
    row.draftTime = draft.isEmpty() ? 0 : Clock::instance().nowSecs();
    if (!store.save(row)) return actions::serviceError();
    const QString id = row.conversationID;
    // Owner, id and change are copied into the callback because these locals end with the
    // function; core is held by reference and must outlive it.
    ctx.after([&core, owner, id, change]() { ConversationStore(core).notify(owner, {id}, change); });
    return OpResult::ok();
}
}  // namespace

void addDraftOps(ChatCore& core) { core.ops().add(QStringLiteral("conversation.setDraft"), &setDraft); }

}  // namespace velora::devserver
