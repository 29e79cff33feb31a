#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// A message as the service keeps it. `thread` names the chat it belongs to
// (see c2cThread/groupThread); seq counts per thread from 1.
struct StoredMessage {
    QString msgID;
    QString thread;
    QString sender;
    QString receiver;  // one-to-one: the receiving user
    QString groupID;   // group: the group
    qint64 seq = 0;
    qint64 timestamp = 0;  // seconds, the service's clock
    int elemType = 0;
    QJsonObject elements;  // the element of the message, e.g. {"textElem": {"text": …}}
    QStringList atUsers;
    QString cloudCustomData;
    bool needReadReceipt = false;
    QJsonObject offlinePushInfo;
    int priority = 0;
    int status = 2;
    bool onlineUserOnly = false;  // delivered to online sessions only, never stored
    QString senderNickName;       // profile of the sender when read
    QString senderFaceUrl;
};

// A place in a thread: by timestamp, then sequence.
struct ThreadPosition {
    qint64 timestamp = 0;
    qint64 seq = 0;
};

class MessageStore {
public:
    explicit MessageStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    // The thread of a one-to-one chat (the same whichever side names it) and of a group.
    static QString c2cThread(const QString& a, const QString& b);
    static QString groupThread(const QString& groupID);

    std::optional<StoredMessage> find(const QString& msgID) const;
    // Stores a message with the next sequence of its thread (set into m).
    bool insert(StoredMessage& m);
    // The newest message of a thread above `floorSeq`.
    std::optional<ThreadPosition> newest(const QString& thread, qint64 floorSeq) const;
    // How many messages above floorSeq that `owner` did not send lie after
    // `mark`: by sequence alone when `bySequence` (a group's mark), else by
    // time, then sequence. Nothing when the count cannot be read.
    std::optional<int> countFromOthersAfter(const QString& thread, qint64 floorSeq, const QString& owner, ThreadPosition mark,
                             bool bySequence) const;
    // Up to `count` messages above floorSeq, older (newest first) or newer
    // (oldest first) than the anchor; without an anchor the newest ones, in
    // the same order as with one. A viewer's deleted messages (message_hidden)
    // are left out.
    QList<StoredMessage> history(const QString& thread, qint64 floorSeq, std::optional<ThreadPosition> anchor,
                                 bool older, int count, const QString& viewer = {}) const;

    // The SDK's message record as `viewer` sees it: isSelf, the other party
    // as userID, then the viewer-dependent fields of the decorators. No
    // device-local field of an element is passed on.
    QJsonObject toJson(const StoredMessage& m, const QString& viewer) const;

    // The elements ({"fileElem": {...}, ...}) without the fields a device
    // keeps for itself (the local path of an image, sound, video or file): a
    // sender's device names its own files there, which mean nothing, or
    // something else, on another device.
    static QJsonObject withoutDeviceLocal(const QJsonObject& elements);

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
