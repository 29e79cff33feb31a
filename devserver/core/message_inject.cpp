/*
 * Creates a message on behalf of any existing user and delivers it as if a client had sent it.
 * injectMessage() first checks the input and works out the participants, then writes media,
 * message, conversation rows and transcript in one transaction, and sends events once that is
 * committed. The URL of stored media is put into the element before the message is saved, so the
 * saved copy already points to it. Storing itself goes through storeMessage(), which message.send
 * uses too, so the same hooks run for both.
 */
#include "devserver/core/message_inject.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/media_store.h"
#include "devserver/core/message_send.h"
#include "devserver/core/message_store.h"
#include "devserver/core/op_table.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace velora::devserver {

namespace {
// Bounds the compact JSON of the elements plus the cloud data, in bytes.
constexpr qint64 kMaxContentBytes = 512 * 1024;
constexpr qint64 kMaxMediaBytes = 50 * 1024 * 1024;

// Gives the JSON key under which an element of this kind is stored. A null result means the kind
// cannot be injected, merged records among them, and injectMessage() refuses it.
const char* elementKey(int elemType) {
    switch (elemType) {
    case SDK_ELEM_TYPE_TEXT: return "textElem";
    case SDK_ELEM_TYPE_CUSTOM: return "customElem";
    case SDK_ELEM_TYPE_IMAGE: return "imageElem";
    case SDK_ELEM_TYPE_SOUND: return "soundElem";
    case SDK_ELEM_TYPE_VIDEO: return "videoElem";
    case SDK_ELEM_TYPE_FILE: return "fileElem";
    case SDK_ELEM_TYPE_LOCATION: return "locationElem";
    case SDK_ELEM_TYPE_FACE: return "faceElem";
    case SDK_ELEM_TYPE_GROUP_TIPS: return "groupTipsElem";
    default: return nullptr;
    }
}

// A refusal carries no message, so callers should look at code first.
InjectResult refused(int code, const QString& desc) { return {code, desc, {}}; }
}  // namespace

// Changes the element in place and overwrites a URL or size given by the caller. Kinds without a
// place for media are left as they are.
void placeMediaUrl(int elemType, QJsonObject& element, const QString& url, qint64 size) {
    switch (elemType) {
    case SDK_ELEM_TYPE_SOUND:
        element.insert(QStringLiteral("url"), url);
        element.insert(QStringLiteral("dataSize"), size);
        break;
    case SDK_ELEM_TYPE_VIDEO:
        element.insert(QStringLiteral("videoUrl"), url);
        element.insert(QStringLiteral("videoSize"), size);
        break;
    case SDK_ELEM_TYPE_FILE:
        element.insert(QStringLiteral("url"), url);
        element.insert(QStringLiteral("fileSize"), size);
        break;
    case SDK_ELEM_TYPE_IMAGE: {
        // The first entry is updated rather than replaced, so fields such as its width and height
        // survive, as do further entries. An empty list gets a new entry of type 0.
        QJsonArray list = element.value(QLatin1String("imageList")).toArray();
        QJsonObject first = list.isEmpty() ? QJsonObject{{QStringLiteral("type"), 0}} : list.first().toObject();
        first.insert(QStringLiteral("url"), url);
        first.insert(QStringLiteral("size"), size);
        if (list.isEmpty())
            list.append(first);
        else
            list[0] = first;
        element.insert(QStringLiteral("imageList"), list);
        break;
    }
    default:
        break;
    }
}

// Checks run from cheap to costly, and nothing is written before the transaction opens, so a
// refusal up to there needs no clean-up.
InjectResult injectMessage(ChatCore& core, const InjectedMessage& in) {
    if (!core.isOpen()) return refused(SDK_ERR_FAILED, QStringLiteral("chat service not open"));
    UserStore users(core);
    if (!OpArgs::validUserID(in.sender) || !users.exists(in.sender))
        return refused(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: unknown sender"));
    // The two are equal when both are given or neither is, and both cases are refused.
    if (in.receiver.isEmpty() == in.groupID.isEmpty())
        return refused(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: give either receiver or groupID"));
    const char* key = elementKey(in.elemType);
    if (!key) return refused(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: elemType"));
    // A generated id has 36 characters and passes the check below like one given by the caller.
    const QString msgID = in.msgID.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : in.msgID;
    if (!OpArgs::validUserID(msgID) || msgID.size() > 64)
        return refused(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: msgID"));
    MessageStore store(core);
    // An id in use is refused even for the same sender, whereas message.send answers a repeated
    // send with the stored copy.
    if (store.find(msgID)) return refused(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: msgID is taken"));
    // Lower case without parameters is required: audio/mpeg passes, Audio/MPEG and text/plain do
    // not. The type is looked at only when there are media bytes.
    static const QRegularExpression kMediaType(
        QStringLiteral("^((audio|video|image)/[a-z0-9.+-]{1,64}|application/octet-stream)$"));
    if (!in.media.isEmpty() && (in.media.size() > kMaxMediaBytes || !kMediaType.match(in.mediaType).hasMatch()))
        return refused(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: media"));

    StoredMessage m;
    m.msgID = msgID;
    m.sender = in.sender;
    m.elemType = in.elemType;
    m.atUsers = in.atUsers;
    m.cloudCustomData = in.cloudCustomData;
    m.needReadReceipt = in.needReadReceipt;
    m.status = SDK_MSG_STATUS_SEND_SUCC;
    QStringList participants{in.sender};
    int type = SDK_CONV_C2C;
    if (!in.receiver.isEmpty()) {
        if (!OpArgs::validUserID(in.receiver) || !users.exists(in.receiver))
            return refused(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: unknown receiver"));
        m.receiver = in.receiver;
        m.thread = MessageStore::c2cThread(in.sender, in.receiver);
        // A message to oneself has one participant, so it is stored in one conversation and
        // delivered once.
        if (in.receiver != in.sender) participants << in.receiver;
    } else {
        if (!core.hooks().groupSendRoute)
            return refused(SDK_ERR_NOT_SUPPORTED, QStringLiteral("not supported yet: group messages"));
        // The group area decides who may send; its code and text are passed on unchanged.
        const GroupSendRoute route = core.hooks().groupSendRoute(core, in.sender, in.groupID);
        if (route.code != 0) return refused(route.code, route.desc);
        type = SDK_CONV_GROUP;
        m.groupID = in.groupID;
        m.thread = MessageStore::groupThread(in.groupID);
        // The sender is in the list already and may be among the members too; a second entry would
        // update his conversation twice.
        for (const auto& member : route.members)
            if (!participants.contains(member)) participants << member;
    }
    if (const auto profile = users.find(in.sender)) {
        m.senderNickName = profile->nickName;
        m.senderFaceUrl = profile->faceUrl;
    }
    m.timestamp = Clock::instance().nowSecs();

    // Opened before the media are inserted, so that media, message and transcript are committed
    // together. Each refusal below returns without a commit.
    SqlTransaction tx(core.database());
    if (!tx.active()) return refused(SDK_ERR_FAILED, QStringLiteral("service error"));
    QJsonObject element = in.element;
    if (!in.media.isEmpty()) {
        MediaStore media(core);
        // The key is left empty here and read after insert(), which fills it in; urlFor()
        // therefore cannot be called earlier.
        MediaRecord record{{}, in.sender, in.mediaType, 0, 0, in.media.size(), in.media};
        if (!media.insert(record)) return refused(SDK_ERR_FAILED, QStringLiteral("service error"));
        placeMediaUrl(in.elemType, element, media.urlFor(record.key), record.size);
    }
    m.elements = MessageStore::withoutDeviceLocal(QJsonObject{{QLatin1String(key), element}});
    // Measured after the media URL was placed, because that URL is stored and counts as well.
    if (QJsonDocument(m.elements).toJson(QJsonDocument::Compact).size() + m.cloudCustomData.toUtf8().size() >
        kMaxContentBytes)
        return refused(SDK_ERR_CONTENT_TOO_LARGE, QStringLiteral("message too large"));
    const auto changes = storeMessage(core, m, participants);
    if (!changes) return refused(SDK_ERR_FAILED, QStringLiteral("service error"));
    // Comes after storeMessage(), when the message exists. A transcript given with another kind
    // than a sound is ignored.
    if (in.transcript && in.elemType == SDK_ELEM_TYPE_SOUND && !VoiceStore(core).set(msgID, *in.transcript))
        return refused(SDK_ERR_FAILED, QStringLiteral("service error"));
    if (!tx.commit()) return refused(SDK_ERR_FAILED, QStringLiteral("service error"));

    // Runs after the commit, so no session hears of a message that was not kept. Each owner gets
    // his own rendering.
    for (const auto& owner : participants)
        core.sendEvent(owner, QStringLiteral("onRecvNewMessage"),
                       QJsonObject{{QStringLiteral("message"), store.toJson(m, owner)}});
    ConversationStore conversations(core);
    for (auto it = changes->begin(); it != changes->end(); ++it) {
        // A conversation is named after the other side: for a message from A to B, the row of A is
        // named after B and the row of B after A. In a group all share the group's id.
        const QString peer = type == SDK_CONV_GROUP ? in.groupID : (it.key() == in.sender ? in.receiver : in.sender);
        conversations.notify(it.key(), {ConversationStore::idFor(type, peer)}, it.value());
    }
    return {0, {}, store.toJson(m, in.sender)};
}

}  // namespace velora::devserver
