// Forwarding: a copy of one visible message, or a merged record of several
// whose snapshot travels with it, prepared here for the user to send; and
// the download of a merged record's messages by whoever can see the record.
#include "devserver/core/chat_core.h"
#include "devserver/core/forward_store.h"
#include "devserver/core/message_access.h"
#include "devserver/core/message_actions.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora::devserver {

namespace {
constexpr int kMaxMerged = 300;
// Bounds the summed compact JSON of the merged messages, 8388608 bytes.
constexpr qint64 kMaxSnapshotBytes = 8 * 1024 * 1024;
// Age in seconds after which answerPrepared() drops prepared content that was not sent.
constexpr qint64 kPreparedLifeSecs = 24 * 3600;

// The element key of each kind that can be forwarded.
const char* elementKey(int elemType) {
    // A kind not listed here gives nullptr, which createForward() answers as an invalid parameter;
    // a new forwardable kind needs its case here.
    switch (elemType) {
    case SDK_ELEM_TYPE_TEXT: return "textElem";
    case SDK_ELEM_TYPE_CUSTOM: return "customElem";
    case SDK_ELEM_TYPE_IMAGE: return "imageElem";
    case SDK_ELEM_TYPE_SOUND: return "soundElem";
    case SDK_ELEM_TYPE_VIDEO: return "videoElem";
    case SDK_ELEM_TYPE_FILE: return "fileElem";
    case SDK_ELEM_TYPE_LOCATION: return "locationElem";
    case SDK_ELEM_TYPE_FACE: return "faceElem";
    case SDK_ELEM_TYPE_MERGER: return "mergerElem";
    default: return nullptr;
    }
}

// Prepares content for the user and answers it as a created message.
OpResult answerPrepared(ChatCore& core, const QString& user, const PreparedMessage& content,
                        const std::optional<QJsonArray>& snapshot) {
    ForwardStore store(core);
    // Old content is cleared whenever something new is prepared. With a clock of 1000000 the
    // cutoff is 913600. The result is ignored, so a failed cleanup does not stop the new message.
    store.prune(Clock::instance().nowSecs() - kPreparedLifeSecs);
    const auto id = store.prepare(user, content);
    // The snapshot is filed under the id that prepare() hands out, so prepare() has to come first.
    // Content without a snapshot skips the second step.
    if (!id || (snapshot && !store.saveSnapshot(*id, *snapshot))) return actions::serviceError();
    const auto profile = UserStore(core).find(user);
    QJsonObject o{{QStringLiteral("msgID"), *id},
                  {QStringLiteral("sender"), user},
                  {QStringLiteral("nickName"), profile ? profile->nickName : QString()},
                  {QStringLiteral("faceUrl"), profile ? profile->faceUrl : QString()},
                  {QStringLiteral("isSelf"), true},
                  {QStringLiteral("status"), SDK_MSG_STATUS_SENDING},
                  {QStringLiteral("timestamp"), Clock::instance().nowSecs()},
                  {QStringLiteral("elemType"), content.elemType}};
    // The elements go in beside the fixed fields, not under a key of their own, so a text message
    // answers with textElem next to msgID.
    for (auto it = content.elements.begin(); it != content.elements.end(); ++it) o.insert(it.key(), it.value());
    return OpResult::ok(o);
}

OpResult createForward(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString msgID = a.text("msgID", 64, true);
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const auto m = MessageAccess(core).visible(ctx.userID, msgID);
    if (!m) return actions::messageNotFound();
    const char* key = elementKey(m->elemType);
    // A revoked message is refused even when its kind could be forwarded, so its content cannot
    // travel on in a copy.
    if (!key || m->status == SDK_MSG_STATUS_LOCAL_REVOKED)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: cannot forward this message"));
    // Takes over just the element that matches the kind; anything else stored in the message's
    // elements stays behind, and device-local fields are stripped.
    const PreparedMessage content{m->elemType, MessageStore::withoutDeviceLocal(QJsonObject{
                                                   {QLatin1String(key), m->elements.value(QLatin1String(key))}})};
    std::optional<QJsonArray> snapshot;
    // Snapshots are looked up by message id and the copy gets a new id, so a forwarded record
    // needs its own copy of the snapshot for downloadMerger() to find.
    if (m->elemType == SDK_ELEM_TYPE_MERGER) snapshot = ForwardStore(core).snapshot(msgID);
    return answerPrepared(core, ctx.userID, content, snapshot);
}

OpResult createMerger(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = a.texts("msgIDList", kMaxMerged, 64);
    const QString title = a.text("title", 1024);
    const QStringList abstracts = a.texts("abstractList", 100, 1024);
    // Read for its length check alone: a text over the limit rejects the request, but the value is
    // not kept.
    a.text("compatibleText", 1024);
    if (a.ok() && ids.isEmpty()) a.reject(QStringLiteral("msgIDList is required"));
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    MessageAccess access(core);
    MessageStore messages(core);
    QJsonArray snapshot;
    qint64 bytes = 0;
    for (const auto& id : ids) {
        const auto m = access.visible(ctx.userID, id);
        // One id the caller cannot see fails the whole merge. Nothing has been stored at this
        // point, so there is nothing to undo.
        if (!m) return actions::messageNotFound();
        // As nobody in particular sees it: no remark of the creator, no
        // content of a revoked message.
        const QJsonObject o = messages.toJson(*m, QString());
        // Measured in the compact form that saveSnapshot() stores. The check runs per message, so
        // an oversized merge stops early: after 5 MiB, a further message of 4 MiB makes 9 and is
        // refused.
        bytes += QJsonDocument(o).toJson(QJsonDocument::Compact).size();
        if (bytes > kMaxSnapshotBytes)
            return OpResult::fail(SDK_ERR_CONTENT_TOO_LARGE, QStringLiteral("too much to merge"));
        snapshot.append(o);
    }
    QJsonArray abstractList;
    for (const auto& line : abstracts) abstractList.append(line);
    // The element carries only the title and the abstract lines. The messages themselves go into
    // the snapshot, which clients fetch through downloadMerger().
    const PreparedMessage content{
        SDK_ELEM_TYPE_MERGER,
        QJsonObject{{QStringLiteral("mergerElem"),
                     QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("abstractList"), abstractList}}}}};
    return answerPrepared(core, ctx.userID, content, snapshot);
}

OpResult downloadMerger(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString msgID = a.text("msgID", 64, true);
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const QString viewer = ctx.userID;
    // Access is checked on the record alone. Whoever can see it gets every message in its
    // snapshot, with no check on the conversations they came from.
    const auto m = MessageAccess(core).visible(viewer, msgID);
    if (!m) return actions::messageNotFound();
    if (m->elemType != SDK_ELEM_TYPE_MERGER)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: not a merged message"));
    const auto snapshot = ForwardStore(core).snapshot(msgID);
    if (!snapshot) return actions::messageNotFound();
    QJsonArray out;
    for (const auto& v : *snapshot) {
        // (Records kept before device-local fields were left out, too.)
        QJsonObject o = MessageStore::withoutDeviceLocal(v.toObject());
        // The snapshot was taken for no particular user, so isSelf is worked out again here: a
        // message from ann is true when ann downloads it and false for bob. It is set before the
        // decorators run, so they receive the viewer's value.
        o.insert(QStringLiteral("isSelf"), o.value(QLatin1String("sender")).toString() == viewer);
        for (const auto& fn : core.hooks().messageDecorators) fn(viewer, o);
        // The array takes a copy, so this has to follow the decorators or their changes would be
        // lost.
        out.append(o);
    }
    return OpResult::ok(out);
}
}  // namespace

void addForwardOps(ChatCore& core) {
    OpTable& ops = core.ops();
    ops.add(QStringLiteral("message.createForward"), &createForward);
    ops.add(QStringLiteral("message.createMerger"), &createMerger);
    ops.add(QStringLiteral("message.downloadMerger"), &downloadMerger);
}

}  // namespace velora::devserver
