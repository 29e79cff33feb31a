/*
 * Runs the message operations of a client, many of them by passing one named operation with JSON
 * arguments to the service and converting its answer. Sending, history, lookup, deletion and
 * clearing also work with the local store, which keeps messages whose send failed. A send goes
 * through deliver: it checks the arguments, uploads an image if needed, sends the wire form, then
 * drops the unsent copy on success or saves it with its arguments on failure, from where
 * reSendMessage can run it again. The coroutines hold the client in a QPointer, since it may be
 * destroyed while they wait.
 */
#include "platform/chat_sdk/sdk_message_manager.h"

#include "platform/chat_sdk/sdk_conversation.h"
#include "platform/chat_sdk/sdk_json_util.h"
#include "platform/chat_sdk/sdk_message_order.h"
#include "platform/chat_sdk/sdk_message_wire.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace velora {

namespace {
// Gives an answer found without the service after a wait, like the requests. Refusals leave data
// out; a success found on this device passes it in. The parameters are values so that they outlive
// the wait.
template <typename T>
QCoro::Task<SdkResult<T>> resultLater(int code, QString desc, std::optional<T> data = std::nullopt) {
    SdkPostedResume resume;
    co_await resume;
    SdkResult<T> r;
    r.code = code;
    r.desc = desc;
    r.data = std::move(data);
    co_return r;
}

// The same for operations that answer a code and no data.
QCoro::Task<SdkCode> codeLater(int code, QString desc) {
    SdkPostedResume resume;
    co_await resume;
    co_return SdkCode{code, desc};
}

}  // namespace

// Works by taking keys away from the full JSON, so a field added to toJson goes to the service
// unless it is listed here too. The send options dropped here travel beside the message in the
// arguments of deliver. The image element is dropped whole, and deliver puts one holding only a
// mediaKey in its place after an upload.
QJsonObject toWire(const SdkMessage& m) {
    QJsonObject o = m.toJson();
    for (const char* key : {"sender", "nickName", "faceUrl", "friendRemark", "nameCard", "userID", "groupID",
                            "isSelf", "status", "timestamp", "seq", "isPeerRead", "needReadReceipt",
                            "onlineUserOnly", "offlinePushInfo", "revokerInfo", "localCustomInt",
                            "localCustomData", "imageElem"})
        o.remove(QLatin1String(key));
    // The location of a file on this device is never sent.
    for (const auto& [element, key] : {std::pair{"soundElem", "path"}, std::pair{"videoElem", "videoPath"},
                                       std::pair{"fileElem", "path"}}) {
        const QString name = QLatin1String(element);
        // A message carries one kind of element, so the others are normally absent; without this
        // test an empty object would be inserted for each of them.
        if (!o.value(name).isObject()) continue;
        QJsonObject e = o.value(name).toObject();
        e.remove(QLatin1String(key));
        // value() gave a copy, so the shortened element has to be written back. A soundElem with
        // path, url and duration goes out with url and duration.
        o.insert(name, e);
    }
    return o;
}

namespace {

// Refusals of a group's history that stand for good: the caller is no longer
// in the group, or the group is gone.
bool isGroupGoneCode(int code) {
    return code == SDK_ERR_NOT_GROUP_MEMBER || code == SDK_ERR_GROUP_DISMISSED || code == SDK_ERR_GROUP_NOT_FOUND;
}

// Outcome of an image upload. A code of 0 comes with a non-empty mediaKey; with another code, only
// code and desc count.
struct Upload {
    int code = 0;
    QString desc;
    QString mediaKey;
};

// Uploads the image file of an image message to the chat's media store.
QCoro::Task<Upload> uploadImage(QPointer<SdkClient> client, QString path) {
    QFile file(path);
    // The file was checked when the message was created, but it may have been moved or deleted
    // since, above all before a resend.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        co_await SdkClient::answerLater(0, {});
        co_return Upload{SDK_ERR_FILE_NOT_FOUND, QStringLiteral("file not found"), {}};
    }
    // Tested before readAll, so that an oversized file is not loaded into memory. A file of
    // exactly 20,971,520 bytes still passes; one byte more is refused.
    if (file.size() > SdkMessageManager::kMaxImageBytes) {
        co_await SdkClient::answerLater(0, {});
        co_return Upload{SDK_ERR_CONTENT_TOO_LARGE, QStringLiteral("image too large"), {}};
    }
    // The whole file is held in memory, then again as base64, which turns every 3 bytes into 4
    // characters: a file at the limit becomes 27,962,028 characters.
    const QByteArray bytes = file.readAll();
    QJsonObject args{{QStringLiteral("fileName"), QFileInfo(path).fileName()},
                     {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}};
    QString op = QStringLiteral("message.uploadImage");
    const SdkAnswer answer = co_await client->request(std::move(op), std::move(args));
    Upload up{answer.code, answer.desc, answer.data.toObject().value(QLatin1String("mediaKey")).toString()};
    // Success without a key counts as a failure; otherwise deliver would send an image message
    // that points to no image.
    if (up.code == 0 && up.mediaKey.isEmpty()) up = Upload{SDK_ERR_FAILED, QStringLiteral("upload failed"), {}};
    co_return up;
}

// The conversation of a message kept unsent, told to the conversation
// listeners with that message as its last one.
QCoro::Task<> tellConversationOf(QPointer<SdkClient> client, QString conversationID) {
    QString op = QStringLiteral("conversation.get");
    QJsonObject args{{QStringLiteral("conversationID"), conversationID}};
    const SdkAnswer answer = co_await client->request(std::move(op), std::move(args));
    // A failed lookup ends quietly: the listeners hear nothing, while the failure of the send
    // itself is reported by failedWith.
    if (!client || answer.code != 0 || !answer.data.isObject()) co_return;
    client->notifyConversationChanged(SdkConversation::fromJson(answer.data.toObject()));
}

// Turns a failed send into its answer: the code with the message marked as failed. The message is
// also kept for a resend, unless it was for online users only or there is no store.
SdkResult<SdkMessage> failedWith(QPointer<SdkClient> client, SdkMessage message, const QJsonObject& sendArgs,
                                 int code, const QString& desc) {
    message.status = SDK_MSG_STATUS_SEND_FAIL;
    if (client && client->localStore() && !message.onlineUserOnly) {
        // The arguments are stored with the message because reSendMessage takes the receiver, the
        // group and the send options from them.
        client->localStore()->saveUnsent(message, sendArgs);
        client->localStore()->apply(message);
        // Not awaited, so the answer to the failed send does not wait for another request to the
        // service.
        auto telling = tellConversationOf(client, message.conversationID());  // runs on by itself
        Q_UNUSED(telling);
    }
    SdkResult<SdkMessage> r;
    r.code = code;
    r.desc = desc;
    r.data = message;
    return r;
}

// Sends a created (or failed) message with the arguments of its send.
QCoro::Task<SdkResult<SdkMessage>> deliver(QPointer<SdkClient> client, SdkMessage message, QJsonObject sendArgs) {
    const SdkAnswer refusal = client ? client->precondition()
                                     : SdkAnswer{SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk not init"), {}};
    // Only these two codes end the send here, and the message is not kept. With any other code the
    // send runs on, and a failure further down goes through failedWith, which keeps the message.
    if (refusal.code == SDK_ERR_SDK_NOT_INIT || refusal.code == SDK_ERR_NOT_LOGGED_IN) {
        QString desc = refusal.desc;
        const auto r = co_await resultLater<SdkMessage>(refusal.code, std::move(desc));
        co_return r;
    }
    const QString receiver = SdkJson::str(sendArgs, "receiver");
    const QString groupID = SdkJson::str(sendArgs, "groupID");
    // Exactly one of receiver and groupID must be set. With receiver "u1" and no group the
    // comparison is false == true and the send goes on; with both or neither the two sides are
    // equal and it is refused, again without keeping the message.
    if (message.msgID.isEmpty() || receiver.isEmpty() == groupID.isEmpty()) {
        QString desc = QStringLiteral("invalid parameter");
        const auto r = co_await resultLater<SdkMessage>(SDK_ERR_INVALID_PARAMETERS, std::move(desc));
        co_return r;
    }
    // These fields are set anew on each send, from the client and the arguments, whatever the
    // message held. A resend thus loses its failed status and gets the user's current details.
    message.sender = client->loginUser();
    client->fillSender(message);  // kept here only: the wire form leaves these out
    message.isSelf = true;
    message.status = SDK_MSG_STATUS_SENDING;
    message.userID = receiver;
    message.groupID = groupID;
    message.priority = SdkJson::int32(sendArgs, "priority");
    message.onlineUserOnly = SdkJson::boolean(sendArgs, "onlineUserOnly");
    message.needReadReceipt = SdkJson::boolean(sendArgs, "needReadReceipt");
    const QString cloud = SdkJson::str(sendArgs, "cloudCustomData");
    // An empty argument keeps the data the message already carries. This field stays in the wire
    // form of the message, which is why the separate argument is removed further down.
    if (!cloud.isEmpty()) message.cloudCustomData = cloud;
    if (sendArgs.value(QLatin1String("offlinePushInfo")).isObject())
        message.offlinePushInfo = SdkOfflinePushInfo::fromJson(SdkJson::object(sendArgs, "offlinePushInfo"));

    QJsonObject wire = toWire(message);
    // A forwarded image already lives at the service (no local file): the
    // service sends the copy it prepared.
    const bool forwardedImage = message.imageElem && message.imageElem->path.isEmpty() &&
                                !message.imageElem->imageList.isEmpty();
    // An image created here has a path and is uploaded on each attempt, resends included. An image
    // message without an image element yields an empty path, which uploadImage answers with file
    // not found.
    if (message.elemType == SDK_ELEM_TYPE_IMAGE && !forwardedImage) {
        // Arguments of an awaited call are named locals: g++ 12 destroys
        // temporaries of a co_await expression twice.
        QString path = message.imageElem ? message.imageElem->path : QString();
        const Upload up = co_await uploadImage(client, std::move(path));
        // The client may have gone during the upload, and its store with it, so the message is not
        // kept and the answer holds none.
        if (!client) co_return SdkResult<SdkMessage>{SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk destroyed"), {}};
        if (up.code != 0) co_return failedWith(client, message, sendArgs, up.code, up.desc);
        wire.insert(QStringLiteral("imageElem"), QJsonObject{{QStringLiteral("mediaKey"), up.mediaKey}});
    }
    // A copy is changed, because failedWith still needs the untouched sendArgs: a resend reads
    // cloudCustomData from them.
    QJsonObject args = sendArgs;
    args.remove(QStringLiteral("cloudCustomData"));
    args.insert(QStringLiteral("message"), wire);
    QString op = QStringLiteral("message.send");
    const SdkAnswer answer = co_await client->request(std::move(op), std::move(args));
    // With the client gone there is no store to update, so the service's code is passed on without
    // a message.
    if (!client) co_return SdkResult<SdkMessage>{answer.code, answer.desc, {}};
    if (answer.code != 0 || !answer.data.isObject()) {
        // As at the top, a lost login or a client that is not set up is reported by its code
        // alone, and the message is not kept as unsent.
        if (answer.code == SDK_ERR_SDK_NOT_INIT || answer.code == SDK_ERR_NOT_LOGGED_IN)
            co_return SdkResult<SdkMessage>{answer.code, answer.desc, {}};
        // An answer with code 0 but no message object becomes SDK_ERR_FAILED, so that a failed
        // send cannot be read as a success.
        co_return failedWith(client, message, sendArgs, answer.code ? answer.code : SDK_ERR_FAILED, answer.desc);
    }
    SdkMessage sent = SdkMessage::fromJson(answer.data.toObject());
    client->noteSelf(sent.sender, sent.nickName, sent.faceUrl);
    // fromJson leaves the path empty; it is carried over so that the sender's own picture can
    // still be shown from the local file.
    if (message.imageElem && sent.imageElem) sent.imageElem->path = message.imageElem->path;
    if (auto* store = client->localStore()) {
        // A resent message has a copy among the unsent ones, which would otherwise be merged into
        // the history beside the sent one. It is found by the id in the answer, so this relies on
        // the service keeping the id made on this device.
        store->removeUnsent(sent.msgID);
        store->apply(sent);
    }
    co_return SdkResult<SdkMessage>{0, {}, sent};
}

// The history of a chat with the messages that never left this device
// merged in where they fall.
QCoro::Task<SdkResult<QList<SdkMessage>>> history(QPointer<SdkClient> client, int count, int getType, QString userID,
                                                  QString groupID, QString lastMsgID) {
    QJsonObject args{{QStringLiteral("count"), count},
                     {QStringLiteral("getType"), getType},
                     {QStringLiteral("userID"), userID},
                     {QStringLiteral("groupID"), groupID}};
    std::optional<SdkMessagePosition> localAnchor;
    if (!lastMsgID.isEmpty()) {
        // The service does not know a message that was never sent, so its id cannot serve as the
        // anchor. Its place in time is given instead: an unsent message with timestamp 1700 sends
        // anchorTimestamp 1700 and anchorSeq 0, and no lastMsgID.
        const auto unsent = client->localStore() ? client->localStore()->unsent(lastMsgID) : std::nullopt;
        if (unsent) {
            localAnchor = SdkMessagePosition::of(unsent->message);
            args.insert(QStringLiteral("anchorTimestamp"), localAnchor->timestamp);
            args.insert(QStringLiteral("anchorSeq"), 0);
        } else {
            args.insert(QStringLiteral("lastMsgID"), lastMsgID);
        }
    }
    QString op = QStringLiteral("message.getHistory");
    const SdkAnswer answer = co_await client->request(std::move(op), std::move(args));
    SdkResult<QList<SdkMessage>> result{answer.code, answer.desc, {}};
    if (!client) co_return result;
    const QString conversationID =
        groupID.isEmpty() ? QStringLiteral("c2c_") + userID : QStringLiteral("group_") + groupID;
    // Read after the request, so a message whose send failed during the wait is included.
    const QList<SdkMessage> local =
        client->localStore() ? client->localStore()->unsentOf(conversationID) : QList<SdkMessage>();
    if (answer.code != 0 || !answer.data.isObject()) {
        // The service keeps a group's history from one no longer in it (and
        // from everyone once it is dissolved), but what never left this
        // device is still this device's: the chat shows it, as the
        // conversation list does.
        if (!isGroupGoneCode(answer.code) || groupID.isEmpty() || local.isEmpty()) co_return result;
        // Reached only for a group with unsent messages here. The answer then has code 0 although
        // the service refused, and holds those messages alone.
        const bool older = getType == SDK_GET_CLOUD_OLDER_MSG || getType == SDK_GET_LOCAL_OLDER_MSG;
        co_return SdkResult<QList<SdkMessage>>{0, {}, sdkMergeUnsent({}, local, localAnchor, older, false)};
    }
    const QJsonObject data = answer.data.toObject();
    QList<SdkMessage> list = SdkJson::list(data, "messageList", &SdkMessage::fromJson);
    // Device-local values are missing in what the service sends, so they are filled in from this
    // device before the merge.
    client->applyLocal(list);

    std::optional<SdkMessagePosition> anchor = localAnchor;
    // If the anchor was a message of the service, only the service can tell its position, which it
    // gives in the answer. Without one, as can happen on a first page, the anchor stays unset.
    if (!anchor && data.contains(QLatin1String("anchorTimestamp")))
        anchor = SdkMessagePosition{SdkJson::integer(data, "anchorTimestamp"), SdkJson::integer(data, "anchorSeq"),
                                    lastMsgID};
    const bool older = getType == SDK_GET_CLOUD_OLDER_MSG || getType == SDK_GET_LOCAL_OLDER_MSG;
    // The last argument says whether the page is full and more may lie beyond it: with count 20, a
    // page of 20 gives true and a page of 12 gives false.
    list = sdkMergeUnsent(list, local, anchor, older, list.size() >= count);
    result.data = list;
    co_return result;
}

// Splits ids into the unsent messages kept on this device and the rest.
QStringList splitUnsent(SdkClient& client, const QStringList& ids, QList<SdkMessage>* unsent) {
    // Keeps the order of the ids. Without a store, or for an id the store does not know, the id
    // goes to the rest and the service has to answer for it.
    QStringList rest;
    for (const auto& id : ids) {
        const auto local = client.localStore() ? client.localStore()->unsent(id) : std::nullopt;
        if (local)
            unsent->append(local->message);
        else
            rest.append(id);
    }
    return rest;
}

// Messages by id: the unsent ones from this device, the others from the service.
QCoro::Task<SdkResult<QList<SdkMessage>>> lookUp(QPointer<SdkClient> client, QStringList ids) {
    QList<SdkMessage> found;
    // Without a login the store is left alone and all ids go into the request.
    QStringList rest = client->isLoggedIn() ? splitUnsent(*client, ids, &found) : ids;
    // With nothing left to ask for, the service is not called. An empty list of ids also ends
    // here, with code 0 and an empty result.
    if (client->isLoggedIn() && rest.isEmpty()) {
        std::optional<QList<SdkMessage>> data = std::move(found);
        const auto r = co_await resultLater<QList<SdkMessage>>(0, QString(), std::move(data));
        co_return r;
    }
    QString op = QStringLiteral("message.find");
    QJsonObject args{{QStringLiteral("msgIDList"), SdkJson::fromStrings(rest)}};
    const SdkAnswer answer = co_await client->request(std::move(op), std::move(args));
    SdkResult<QList<SdkMessage>> result{answer.code, answer.desc, {}};
    // If the service fails, the unsent messages already found are not handed out either: the
    // answer is the code alone.
    if (answer.code != 0 || !answer.hasData() || !client) co_return result;
    QList<SdkMessage> remote = sdkArrayOf<SdkMessage>(answer.data);
    client->applyLocal(remote);
    // In the order asked for.
    QList<SdkMessage> all = found + remote;
    // For ids a, b, c with b unsent and the service answering c, a, the joined list is b, c, a and
    // the result a, b, c. An id found nowhere is skipped, so the result can be shorter than the
    // request; an id given twice yields its message twice.
    QList<SdkMessage> ordered;
    for (const auto& id : ids)
        for (const auto& m : all)
            if (m.msgID == id) {
                ordered.append(m);
                break;
            }
    result.data = ordered;
    co_return result;
}

// Deletes messages for this user: unsent ones here, the others at the service.
QCoro::Task<SdkCode> removeMessages(QPointer<SdkClient> client, QStringList ids) {
    QList<SdkMessage> unsent;
    const QStringList rest = client->isLoggedIn() ? splitUnsent(*client, ids, &unsent) : ids;
    // The store needs no test here: an entry in unsent can only have come from it. These messages
    // are gone even if the request for the rest fails, so the code returned below speaks only for
    // the others.
    for (const auto& m : unsent) client->localStore()->removeUnsent(m.msgID);
    if (client->isLoggedIn() && rest.isEmpty()) {
        const SdkCode c = co_await codeLater(0, QString());
        co_return c;
    }
    QString op = QStringLiteral("message.delete");
    QJsonObject args{{QStringLiteral("msgIDList"), SdkJson::fromStrings(rest)}};
    const SdkAnswer answer = co_await client->request(std::move(op), std::move(args));
    co_return SdkCode{answer.code, answer.desc};
}

// Clears a chat's history for this user: at the service, then the messages
// of the chat that never left this device. op and key name the chat's kind;
// conversationID is the local key of its unsent messages.
QCoro::Task<SdkCode> clearHistory(QPointer<SdkClient> client, QString op, QString key, QString peer,
                                  QString conversationID) {
    QJsonObject args{{key, peer}};
    const SdkAnswer answer = co_await client->request(std::move(op), std::move(args));
    // Only after the service has agreed, so a failed clearing leaves the chat as it was on both
    // sides.
    if (answer.code == 0 && client && client->localStore()) client->localStore()->removeUnsentOf(conversationID);
    co_return SdkCode{answer.code, answer.desc};
}
}  // namespace

QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::sendMessage(SdkMessage message, QString receiver,
                                                                  QString groupID, int priority, bool onlineUserOnly,
                                                                  std::optional<SdkOfflinePushInfo> offlinePushInfo,
                                                                  bool needReadReceipt, QString cloudCustomData) {
    // The options are packed as JSON so that a failed send can be stored with them and repeated
    // unchanged.
    QJsonObject args{{QStringLiteral("receiver"), receiver},
                     {QStringLiteral("groupID"), groupID},
                     {QStringLiteral("priority"), priority},
                     {QStringLiteral("onlineUserOnly"), onlineUserOnly},
                     {QStringLiteral("needReadReceipt"), needReadReceipt},
                     {QStringLiteral("cloudCustomData"), cloudCustomData}};
    // Push information reaches the service only through this argument, since toWire strips what
    // the message itself holds.
    if (offlinePushInfo) args.insert(QStringLiteral("offlinePushInfo"), offlinePushInfo->toJson());
    return deliver(QPointer<SdkClient>(&client_), std::move(message), args);
}

QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::reSendMessage(QString msgID) {
    const SdkAnswer refusal = client_.precondition();
    if (refusal.code == SDK_ERR_SDK_NOT_INIT || refusal.code == SDK_ERR_NOT_LOGGED_IN)
        return resultLater<SdkMessage>(refusal.code, refusal.desc);
    // Only a message kept by failedWith is found here. One sent for online users only is not kept,
    // so it cannot be sent again this way.
    const auto unsent = client_.localStore() ? client_.localStore()->unsent(msgID) : std::nullopt;
    if (!unsent) return resultLater<SdkMessage>(SDK_ERR_MESSAGE_NOT_FOUND, QStringLiteral("message not found"));
    // The stored message keeps its id and goes to the same chat with the same options as before.
    return deliver(QPointer<SdkClient>(&client_), unsent->message, unsent->sendArgs);
}

// toWire leaves the id in, which tells the service what to change. It drops the image element, so
// a changed image does not get through.
QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::modifyMessage(SdkMessage message) {
    return client_.call(QStringLiteral("message.modify"), QJsonObject{{QStringLiteral("message"), toWire(message)}},
                        &sdkObjectOf<SdkMessage>);
}

QCoro::Task<SdkCode> SdkMessageManager::revokeMessage(QString msgID) {
    return client_.callCode(QStringLiteral("message.revoke"), QJsonObject{{QStringLiteral("msgID"), msgID}});
}

QCoro::Task<SdkCode> SdkMessageManager::deleteMessages(QStringList msgIDList) {
    return removeMessages(QPointer<SdkClient>(&client_), std::move(msgIDList));
}

QCoro::Task<SdkResult<QList<SdkMessage>>> SdkMessageManager::findMessages(QStringList msgIDList) {
    return lookUp(QPointer<SdkClient>(&client_), std::move(msgIDList));
}

QCoro::Task<SdkResult<QList<SdkMessage>>> SdkMessageManager::getHistoryMessageList(int count, int getType,
                                                                                   QString userID, QString groupID,
                                                                                   QString lastMsgID) {
    return history(QPointer<SdkClient>(&client_), count, getType, std::move(userID), std::move(groupID),
                   std::move(lastMsgID));
}

// The search is a request to the service; the unsent messages of this device are not added to its
// result here.
QCoro::Task<SdkResult<SdkMessageSearchResult>> SdkMessageManager::searchLocalMessages(SdkMessageSearchParam param) {
    return client_.call(QStringLiteral("message.search"), param.toJson(), &sdkObjectOf<SdkMessageSearchResult>);
}

QCoro::Task<SdkResult<QList<SdkMessage>>> SdkMessageManager::downloadMergerMessage(QString msgID) {
    return client_.call(QStringLiteral("message.downloadMerger"), QJsonObject{{QStringLiteral("msgID"), msgID}},
                        &sdkArrayOf<SdkMessage>);
}

QCoro::Task<SdkResult<QString>> SdkMessageManager::convertVoiceToText(QString msgID, QString language) {
    return client_.call(QStringLiteral("message.voiceToText"),
                        QJsonObject{{QStringLiteral("msgID"), msgID}, {QStringLiteral("language"), language}},
                        &sdkStringOf);
}

// The answer is read as a message of the service, so its device-local fields are empty. A caller
// that replaces its own copy with it loses the local path and the custom values.
QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::getMessageOnlineUrl(QString msgID) {
    return client_.call(QStringLiteral("message.getOnlineUrl"), QJsonObject{{QStringLiteral("msgID"), msgID}},
                        &sdkObjectOf<SdkMessage>);
}

// The number of ids is not checked here. Callers have to split longer lists by kMaxReceiptIds:
// 2,500 ids take three calls of 1,000, 1,000 and 500.
QCoro::Task<SdkCode> SdkMessageManager::sendMessageReadReceipts(QStringList msgIDList) {
    return client_.callCode(QStringLiteral("message.sendReadReceipts"),
                            QJsonObject{{QStringLiteral("msgIDList"), SdkJson::fromStrings(msgIDList)}});
}

// The same limit on ids applies as for sending receipts.
QCoro::Task<SdkResult<QList<SdkMessageReceipt>>> SdkMessageManager::getMessageReadReceipts(QStringList msgIDList) {
    return client_.call(QStringLiteral("message.getReadReceipts"),
                        QJsonObject{{QStringLiteral("msgIDList"), SdkJson::fromStrings(msgIDList)}},
                        &sdkArrayOf<SdkMessageReceipt>);
}

QCoro::Task<SdkResult<SdkGroupMessageReadMemberList>> SdkMessageManager::getGroupMessageReadMemberList(
    QString msgID, int filter, qint64 nextSeq, int count) {
    return client_.call(QStringLiteral("message.getReadMembers"),
                        QJsonObject{{QStringLiteral("msgID"), msgID},
                                    {QStringLiteral("filter"), filter},
                                    {QStringLiteral("nextSeq"), nextSeq},
                                    {QStringLiteral("count"), count}},
                        &sdkObjectOf<SdkGroupMessageReadMemberList>);
}

// Makes no request: the value goes into the local store and the code is given after a wait, as
// elsewhere.
QCoro::Task<SdkCode> SdkMessageManager::setLocalCustomInt(QString msgID, int value) {
    const SdkAnswer refusal = client_.precondition();
    if (refusal.code == SDK_ERR_SDK_NOT_INIT || refusal.code == SDK_ERR_NOT_LOGGED_IN)
        return codeLater(refusal.code, refusal.desc);
    if (msgID.isEmpty()) return codeLater(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter"));
    // A missing store and a store that does not take the value end alike, in SDK_ERR_FAILED.
    const bool ok = client_.localStore() && client_.localStore()->setLocalInt(msgID, value);
    return codeLater(ok ? 0 : SDK_ERR_FAILED, ok ? QString() : QStringLiteral("local store failed"));
}

// Takes the same path as setLocalCustomInt; empty data is passed on to the store, while an empty
// id is refused.
QCoro::Task<SdkCode> SdkMessageManager::setLocalCustomData(QString msgID, QString data) {
    const SdkAnswer refusal = client_.precondition();
    if (refusal.code == SDK_ERR_SDK_NOT_INIT || refusal.code == SDK_ERR_NOT_LOGGED_IN)
        return codeLater(refusal.code, refusal.desc);
    if (msgID.isEmpty()) return codeLater(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter"));
    const bool ok = client_.localStore() && client_.localStore()->setLocalData(msgID, data);
    return codeLater(ok ? 0 : SDK_ERR_FAILED, ok ? QString() : QStringLiteral("local store failed"));
}

QCoro::Task<SdkCode> SdkMessageManager::setC2CReceiveMessageOpt(QStringList userIDList, int opt) {
    return client_.callCode(QStringLiteral("message.setC2CReceiveOpt"),
                            QJsonObject{{QStringLiteral("userIDList"), SdkJson::fromStrings(userIDList)},
                                        {QStringLiteral("opt"), opt}});
}

QCoro::Task<SdkCode> SdkMessageManager::setGroupReceiveMessageOpt(QString groupID, int opt) {
    return client_.callCode(QStringLiteral("message.setGroupReceiveOpt"),
                            QJsonObject{{QStringLiteral("groupID"), groupID}, {QStringLiteral("opt"), opt}});
}

// The last argument has to match what conversationID() gives for the chat's messages, or the
// unsent ones would stay behind: group "g7" is "group_g7".
QCoro::Task<SdkCode> SdkMessageManager::clearGroupHistoryMessage(QString groupID) {
    return clearHistory(QPointer<SdkClient>(&client_), QStringLiteral("message.clearGroupHistory"),
                        QStringLiteral("groupID"), groupID, QStringLiteral("group_") + groupID);
}

// Here the local key starts with "c2c_", so user "u1" gives "c2c_u1".
QCoro::Task<SdkCode> SdkMessageManager::clearC2CHistoryMessage(QString userID) {
    return clearHistory(QPointer<SdkClient>(&client_), QStringLiteral("message.clearC2CHistory"),
                        QStringLiteral("userID"), userID, QStringLiteral("c2c_") + userID);
}

}  // namespace velora
