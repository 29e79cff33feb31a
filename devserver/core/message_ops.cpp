// Sending messages (text, text with @, custom, image), chat media uploads and
// history paging.
#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/core_areas.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/media_store.h"
#include "devserver/core/message_send.h"
#include "devserver/core/message_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>

#include <variant>

namespace velora::devserver {

namespace {
constexpr qint64 kMaxContentBytes = 512 * 1024;        // elements and cloud data of one message
// Applies to the decoded image, not to its base64 text.
constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;
// Pixels, for width and height alike.
constexpr int kMaxImageSide = 30000;
// Applies to each text of the push info on its own.
constexpr int kMaxPushText = 4096;

OpResult serviceError() { return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error")); }

// Puts the refusals of checkSend() into words; a code without its own text still gets a general
// one.
QString friendshipText(int code) {
    switch (code) {
    case SDK_ERR_NOT_FRIENDS: return QStringLiteral("you are not friends");
    case SDK_ERR_NOT_IN_PEER_FRIEND_LIST: return QStringLiteral("the receiver has not added you as a friend");
    case SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST: return QStringLiteral("you have not added the receiver as a friend");
    default: return QStringLiteral("send refused");
    }
}

// The element of a message to send, rebuilt from the known fields only.
std::variant<QJsonObject, OpResult> readElements(ChatCore& core, const QString& sender, const QJsonObject& wire,
                                                 int elemType) {
    // Two readers are used per element: w notes a missing element, e a bad field inside it. Each
    // case has to ask both before it uses the values.
    OpArgs w(wire);
    QJsonObject elements;
    switch (elemType) {
    case SDK_ELEM_TYPE_TEXT: {
        OpArgs e(w.object("textElem", true));
        const QString text = e.text("text", kMaxContentBytes, true);
        if (!w.ok()) return w.invalid();
        if (!e.ok()) return e.invalid();
        elements.insert(QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), text}});
        break;
    }
    case SDK_ELEM_TYPE_CUSTOM: {
        OpArgs e(w.object("customElem", true));
        // All three fields are optional and are stored as empty strings when absent. Each may
        // reach the limit alone; their sum is checked in readSentMessage().
        const QString data = e.text("data", kMaxContentBytes);
        const QString desc = e.text("desc", kMaxContentBytes);
        const QString extension = e.text("extension", kMaxContentBytes);
        if (!w.ok()) return w.invalid();
        if (!e.ok()) return e.invalid();
        elements.insert(QStringLiteral("customElem"), QJsonObject{{QStringLiteral("data"), data},
                                                                  {QStringLiteral("desc"), desc},
                                                                  {QStringLiteral("extension"), extension}});
        break;
    }
    case SDK_ELEM_TYPE_IMAGE: {
        OpArgs e(w.object("imageElem", true));
        // The client names its upload by the key that uploadImage() answered. URL, width, height
        // and size are then taken from the stored record, so what the client claims about them
        // does not count.
        const QString key = e.text("mediaKey", 64, true);
        if (!w.ok()) return w.invalid();
        if (!e.ok()) return e.invalid();
        MediaStore media(core);
        const auto record = media.find(key);
        // Only the sender's own uploads can be sent.
        if (!record || record->owner != sender)
            return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: unknown image"));
        const QJsonObject image{{QStringLiteral("type"), 0},
                                {QStringLiteral("url"), media.urlFor(key)},
                                {QStringLiteral("width"), record->width},
                                {QStringLiteral("height"), record->height},
                                {QStringLiteral("size"), record->size}};
        elements.insert(QStringLiteral("imageElem"), QJsonObject{{QStringLiteral("imageList"), QJsonArray{image}}});
        break;
    }
    // Merged records do get sent, but as content prepared by the service, and then
    // readSentMessage() does not call this function.
    case SDK_ELEM_TYPE_MERGER:
        return OpResult::fail(SDK_ERR_NOT_SUPPORTED, QStringLiteral("not supported yet: merged messages"));
    default:
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS,
                              QStringLiteral("invalid parameter: this kind of message cannot be sent"));
    }
    return elements;
}

// Keeps what differs from the default: empty texts, a false disablePush and a vivoClassification
// of 0 are dropped. An error in the push info is passed on to a, so the caller finds it by
// checking a alone and must not use the result before that.
QJsonObject readPushInfo(OpArgs& a, const QJsonObject& push) {
    OpArgs p(push);
    QJsonObject out;
    for (const char* key : {"title", "desc", "ext", "oppoCategory", "vivoCategory", "huaweiCategory"}) {
        const QString v = p.text(key, kMaxPushText);
        if (!v.isEmpty()) out.insert(QLatin1String(key), v);
    }
    if (p.flag("disablePush")) out.insert(QStringLiteral("disablePush"), true);
    const qint64 vivo = p.integer("vivoClassification", 0, 100, 0);
    if (vivo) out.insert(QStringLiteral("vivoClassification"), vivo);
    if (!p.ok()) a.reject(QStringLiteral("offlinePushInfo is invalid"));
    return out;
}

}  // namespace

// Turns the arguments of a send into a message ready to store, or into the refusal to answer. It
// writes nothing and does not check that the receiver exists, that the two are friends or that the
// group admits the sender; send() does so afterwards.
std::variant<StoredMessage, OpResult> readSentMessage(ChatCore& core, const QString& sender, const QJsonObject& args) {
    OpArgs a(args);
    const QString receiver = a.text("receiver", 128);
    const QString groupID = a.text("groupID", 64);
    const int priority = static_cast<int>(a.integer("priority", 0, 3, 0));
    const bool onlineOnly = a.flag("onlineUserOnly");
    const bool needReceipt = a.flag("needReadReceipt");
    const QJsonObject push = readPushInfo(a, a.object("offlinePushInfo"));
    const QJsonObject wire = a.object("message", true);
    // Asked after readPushInfo(), which may have rejected a.
    if (!a.ok()) return a.invalid();
    // True when both are given and also when neither is.
    if (receiver.isEmpty() == groupID.isEmpty())
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS,
                              QStringLiteral("invalid parameter: give either receiver or groupID"));

    OpArgs w(wire);
    const QString msgID = w.text("msgID", 64, true);
    // The range merely keeps the number within an int; which kinds may be sent is decided in
    // readElements().
    const int elemType = static_cast<int>(w.integer("elemType", 0, 1000, 0));
    const QStringList atUsers = w.texts("groupAtUserList", 200, 128);
    const QString cloud = w.text("cloudCustomData", kMaxContentBytes);
    // Message ids follow the character rules of user ids. The check is skipped once w has failed,
    // so it does not put a second error on top.
    if (w.ok() && !OpArgs::validUserID(msgID)) w.reject(QStringLiteral("msgID is not a message id (control characters or unpaired surrogates)"));
    if (!w.ok()) return w.invalid();
    // A forwarded copy or merged record prepared by the service is sent with
    // the content it was prepared with.
    const auto prepared =
        core.hooks().preparedMessage ? core.hooks().preparedMessage(sender, msgID) : std::nullopt;
    // With prepared content the element in the request is not even read, so a client cannot alter
    // a forwarded copy, and a wrong or missing element does no harm.
    auto elements = prepared ? std::variant<QJsonObject, OpResult>(prepared->elements)
                             : readElements(core, sender, wire, elemType);
    if (auto* refusal = std::get_if<OpResult>(&elements)) return *refusal;

    StoredMessage m;
    m.msgID = msgID;
    m.sender = sender;
    m.receiver = receiver;
    m.groupID = groupID;
    // The thread of a one-to-one chat has to come out the same for either order of the two users,
    // as history() builds it from the viewer's side.
    m.thread = groupID.isEmpty() ? MessageStore::c2cThread(sender, receiver) : MessageStore::groupThread(groupID);
    // The kind must come from the same source as the elements, or the two would not match.
    m.elemType = prepared ? prepared->elemType : elemType;
    m.elements = std::get<QJsonObject>(elements);
    m.atUsers = atUsers;
    m.cloudCustomData = cloud;
    m.needReadReceipt = needReceipt;
    m.offlinePushInfo = push;
    m.priority = priority;
    m.status = SDK_MSG_STATUS_SEND_SUCC;
    m.onlineUserOnly = onlineOnly;
    // Counts the JSON around the content too: 524288 plain letters fit the limit for the text
    // alone, but the wrapping of textElem and text adds 24 bytes and the message is refused.
    if (QJsonDocument(m.elements).toJson(QJsonDocument::Compact).size() + cloud.toUtf8().size() > kMaxContentBytes)
        return OpResult::fail(SDK_ERR_CONTENT_TOO_LARGE, QStringLiteral("message too large"));
    if (const auto profile = UserStore(core).find(sender)) {
        m.senderNickName = profile->nickName;
        m.senderFaceUrl = profile->faceUrl;
    }
    m.timestamp = Clock::instance().nowSecs();
    return m;
}

// Writes the message, one conversation row per participant and whatever the hooks add. It opens no
// transaction, so callers hold one and commit only when a value comes back; nullopt may mean that
// part of the work is written. The result tells for each owner what to announce after the commit.
std::optional<QHash<QString, ConversationChange>> storeMessage(ChatCore& core, StoredMessage& m,
                                                               const QStringList& participants) {
    // Has to come first: hooks such as the one for @ entries read m.seq, which the builders of the
    // message leave unset.
    if (!MessageStore(core).insert(m)) return std::nullopt;
    const bool group = !m.groupID.isEmpty();
    ConversationStore conversations(core);
    QHash<QString, ConversationChange> changes;
    for (const auto& owner : participants) {
        // For a message from A to B, the row of A is filed under B and the row of B under A. In a
        // group each row is filed under the group.
        const QString peer = group ? m.groupID : (owner == m.sender ? m.receiver : m.sender);
        const auto change = conversations.onMessage(owner, group ? SDK_CONV_GROUP : SDK_CONV_C2C, peer, m.msgID,
                                                    m.timestamp, m.sender);
        // A stored message always changes the conversation, so None stands for a failure here.
        if (change == ConversationChange::None) return std::nullopt;
        changes.insert(owner, change);
    }
    // Runs after the loop above because the @ entries are added to conversation rows that must
    // exist by then; for a member's first message in a group they would otherwise be lost.
    for (const auto& fn : core.hooks().messageStored)
        if (!fn(m, participants)) return std::nullopt;
    return changes;
}

namespace {
// Reads the message, settles a repeated send, finds the participants and their consent, stores,
// and leaves the events to ctx.after. A message for online users alone takes the same path but
// skips the storing.
OpResult send(OpContext& ctx, const QJsonObject& args) {
    ChatCore& core = ctx.core;
    const QString sender = ctx.userID;
    auto read = readSentMessage(core, sender, args);
    if (auto* refusal = std::get_if<OpResult>(&read)) return *refusal;
    StoredMessage m = std::get<StoredMessage>(std::move(read));
    const QString receiver = m.receiver;
    const QString groupID = m.groupID;
    const bool onlineOnly = m.onlineUserOnly;

    MessageStore store(core);
    // Asked before friendship and group are checked, so a repeated send gets its answer even if
    // the two have parted since. A message for online users alone is never stored, so an id found
    // here belongs to another message and is refused.
    if (const auto existing = store.find(m.msgID)) {
        // The same send again (e.g. after a lost answer) answers the stored copy.
        if (existing->sender == sender && !onlineOnly) return OpResult::ok(store.toJson(*existing, sender));
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: msgID is taken"));
    }

    QStringList participants{sender};
    int type = SDK_CONV_C2C;
    if (!receiver.isEmpty()) {
        if (!OpArgs::validUserID(receiver) || !UserStore(core).exists(receiver))
            return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: unknown receiver"));
        // Code 0 lets the message pass; other codes are answered as they are, with a text for
        // them.
        if (const int code = FriendStore(core).checkSend(sender, receiver)) return OpResult::fail(code, friendshipText(code));
        // For a message to oneself the list keeps one entry, so no second row is written and no
        // event for a new message is sent.
        if (receiver != sender) participants.append(receiver);
    } else {
        if (!core.hooks().groupSendRoute)
            return OpResult::fail(SDK_ERR_NOT_SUPPORTED, QStringLiteral("not supported yet: group messages"));
        const GroupSendRoute route = core.hooks().groupSendRoute(core, sender, groupID);
        if (route.code != 0) return OpResult::fail(route.code, route.desc);
        type = SDK_CONV_GROUP;
        // The sender heads the list already; the check keeps him and any repeated member from
        // being handled twice.
        for (const auto& member : route.members)
            if (!participants.contains(member)) participants.append(member);
    }

    QHash<QString, ConversationChange> changes;
    // Without storing, changes stays empty, so the message is delivered but no conversation is
    // updated or announced.
    if (!onlineOnly) {
        SqlTransaction tx(core.database());
        if (!tx.active()) return serviceError();
        auto stored = storeMessage(core, m, participants);
        // The changes are taken over only after a successful commit; on failure no event is
        // queued.
        if (!stored || !tx.commit()) return serviceError();
        changes = std::move(*stored);
    }

    const quint64 link = ctx.linkId;
    // Empty stands for a one-to-one chat, where the id differs by owner and is worked out below. A
    // group has one id for all.
    const QString conversationOf = type == SDK_CONV_GROUP ? ConversationStore::idFor(type, groupID) : QString();
    // Captures copies of what it needs, the link included, because ctx and the locals cannot be
    // relied on later. Only core is held by reference.
    ctx.after([&core, m, participants, changes, link, sender, conversationOf]() {
        MessageStore messages(core);
        // The sender is passed over, since the answer to the send brings him the message. His
        // conversation is still announced below, as changes has an entry for him.
        for (const auto& owner : participants)
            if (owner != sender)
                core.sendEvent(owner, QStringLiteral("onRecvNewMessage"),
                               QJsonObject{{QStringLiteral("message"), messages.toJson(m, owner)}}, link);
        ConversationStore conversations(core);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            const QString id = conversationOf.isEmpty()
                                   ? ConversationStore::idFor(SDK_CONV_C2C, it.key() == sender ? m.receiver : sender)
                                   : conversationOf;
            conversations.notify(it.key(), {id}, it.value());
        }
    });
    return OpResult::ok(store.toJson(m, sender));
}

// Answers one page of a chat. It settles the thread and the floor below which the viewer sees
// nothing, turns lastMsgID or the given anchor into a position, and reads up to count messages
// from there. Without an anchor the store picks the start.
OpResult history(OpContext& ctx, const QJsonObject& args) {
    ChatCore& core = ctx.core;
    OpArgs a(args);
    // The default 0 lies outside the permitted range and so marks a missing value, which is
    // rejected below; getType works the same way.
    const int count = static_cast<int>(a.integer("count", 1, 1000, 0));
    const int getType = static_cast<int>(a.integer("getType", SDK_GET_CLOUD_OLDER_MSG, SDK_GET_LOCAL_NEWER_MSG, 0));
    const QString userID = a.text("userID", 128);
    const QString groupID = a.text("groupID", 64);
    const QString lastMsgID = a.text("lastMsgID", 64);
    // The default -1 means no anchor, because 0 is a valid time. The upper bound is 2^53 - 1, up
    // to which a double holds each whole number exactly.
    const qint64 anchorTime = a.integer("anchorTimestamp", 0, 9007199254740991LL, -1);
    const qint64 anchorSeq = a.integer("anchorSeq", 0, 9007199254740991LL, 0);
    // These checks ask a.ok() first, so a value that already failed to parse is not judged again.
    if (a.ok() && (count == 0 || getType == 0)) a.reject(QStringLiteral("count and getType are required"));
    if (a.ok() && userID.isEmpty() == groupID.isEmpty()) a.reject(QStringLiteral("give either userID or groupID"));
    if (a.ok() && !userID.isEmpty() && !OpArgs::validUserID(userID)) a.reject(QStringLiteral("userID is invalid"));
    if (!a.ok()) return a.invalid();

    const QString viewer = ctx.userID;
    QString thread, conversationID;
    qint64 floor = 0;
    if (!userID.isEmpty()) {
        thread = MessageStore::c2cThread(viewer, userID);
        conversationID = ConversationStore::idFor(SDK_CONV_C2C, userID);
    } else {
        if (!core.hooks().groupHistoryAccess)
            return OpResult::fail(SDK_ERR_NOT_SUPPORTED, QStringLiteral("not supported yet: group messages"));
        const GroupHistoryAccess access = core.hooks().groupHistoryAccess(core, viewer, groupID);
        // A viewer the group does not admit gets its refusal before any message is read.
        if (access.code != 0) return OpResult::fail(access.code, access.desc);
        thread = MessageStore::groupThread(groupID);
        conversationID = ConversationStore::idFor(SDK_CONV_GROUP, groupID);
        floor = access.minSeq;
    }
    // The higher floor wins. With 10 from the group and 25 from a cleared history the floor is 25,
    // and messages are visible from 26 on.
    if (const auto row = ConversationStore(core).find(viewer, conversationID))
        floor = std::max(floor, row->historyFloor);

    MessageStore store(core);
    std::optional<ThreadPosition> anchor;
    if (!lastMsgID.isEmpty()) {
        const auto m = store.find(lastMsgID);
        // A message that is unknown, in another chat or at or below the floor gets one and the
        // same answer.
        if (!m || m->thread != thread || m->seq <= floor)
            return OpResult::fail(SDK_ERR_MESSAGE_NOT_FOUND, QStringLiteral("message not found"));
        // A given lastMsgID wins over anchorTimestamp. The position needs the sequence as well,
        // since several messages may share one second.
        anchor = ThreadPosition{m->timestamp, m->seq};
    } else if (anchorTime >= 0) {
        anchor = ThreadPosition{anchorTime, anchorSeq};
    }
    // Cloud and local requests are served alike from the one store; only the direction matters.
    const bool older = getType == SDK_GET_CLOUD_OLDER_MSG || getType == SDK_GET_LOCAL_OLDER_MSG;
    QJsonArray list;
    for (const auto& m : store.history(thread, floor, anchor, older, count, viewer))
        list.append(store.toJson(m, viewer));
    QJsonObject data{{QStringLiteral("messageList"), list}};
    // Hands back the position this page started from, also when it was found through lastMsgID, so
    // the client can ask for it again without the message.
    if (anchor) {
        data.insert(QStringLiteral("anchorTimestamp"), anchor->timestamp);
        data.insert(QStringLiteral("anchorSeq"), anchor->seq);
    }
    return OpResult::ok(data);
}

// Stores an image for a later message.send. The base64 text is bounded, decoded, bounded again,
// and then identified by its content.
OpResult uploadImage(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    // The name is checked but not kept; a bad one shows up in a.ok().
    a.text("fileName", 255);
    // Four characters carry three bytes. For 20971520 bytes the division rounds down and gives
    // 27962024, while 27962028 are needed; the 8 added makes up for this.
    const QString encoded = a.text("data", static_cast<int>(kMaxImageBytes / 3 * 4 + 8), true);
    if (!a.ok()) {
        // Tells an image over the limit from other bad input, so that the client gets the code for
        // its size.
        if (a.has("data") && args.value(QLatin1String("data")).toString().size() > kMaxImageBytes / 3 * 4 + 8)
            return OpResult::fail(SDK_ERR_CONTENT_TOO_LARGE, QStringLiteral("image too large"));
        return a.invalid();
    }
    // Decoding stops at a character that is not base64 instead of skipping it, so damaged data is
    // refused rather than stored.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: data"));
    // Still needed after the limit on the text, whose 27962032 characters can decode to 20971524
    // bytes, 4 too many.
    if (decoded.decoded.size() > kMaxImageBytes)
        return OpResult::fail(SDK_ERR_CONTENT_TOO_LARGE, QStringLiteral("image too large"));
    QByteArray bytes = decoded.decoded;
    // The buffer reads from bytes without a copy, so bytes must stay alive and unchanged while the
    // reader is in use.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt recognises the format from the bytes, so neither the file name nor a claim by the client
    // plays a part. Unknown data gives an empty name, which is not in the table below.
    const QByteArray format = reader.format().toLower();
    // Asks for the dimensions without decoding the whole picture, so a small file that claims huge
    // sides is refused before its pixels take up memory. An unknown size is invalid and refused
    // too.
    const QSize size = reader.size();
    static const QHash<QByteArray, QString> kTypes{{"png", QStringLiteral("image/png")},
                                                   {"jpeg", QStringLiteral("image/jpeg")},
                                                   {"jpg", QStringLiteral("image/jpeg")},
                                                   {"gif", QStringLiteral("image/gif")},
                                                   {"bmp", QStringLiteral("image/bmp")},
                                                   {"webp", QStringLiteral("image/webp")}};
    if (!kTypes.contains(format) || !size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: not an image"));
    // The owner recorded here is what readElements() compares with the sender, so another user
    // cannot send this upload. The key is empty until insert() sets it.
    MediaRecord record{{}, ctx.userID, kTypes.value(format), size.width(), size.height(), bytes.size(), bytes};
    MediaStore media(ctx.core);
    if (!media.insert(record)) return serviceError();
    // The client passes mediaKey back in the imageElem of its message; the other fields let it
    // show the image at once.
    return OpResult::ok(QJsonObject{{QStringLiteral("mediaKey"), record.key},
                                    {QStringLiteral("url"), media.urlFor(record.key)},
                                    {QStringLiteral("width"), record.width},
                                    {QStringLiteral("height"), record.height},
                                    {QStringLiteral("size"), record.size}});
}
}  // namespace

// The tables come first, so no operation is registered that would lack its table; on failure none
// is added.
bool registerMessageArea(ChatCore& core) {
    if (!MessageStore::createTables(core) || !MediaStore::createTables(core)) return false;
    OpTable& ops = core.ops();
    ops.add(QStringLiteral("message.send"), &send);
    ops.add(QStringLiteral("message.getHistory"), &history);
    ops.add(QStringLiteral("message.uploadImage"), &uploadImage);
    return true;
}

}  // namespace velora::devserver
