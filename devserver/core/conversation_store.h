#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// One user's conversation. A row may exist while invisible: before its first
// message, after deletion (historyFloor then hides what came before) or to
// keep a receive option for a peer.
struct ConversationRow {
    QString owner;
    QString conversationID;
    int type = 1;          // SDK_CONV_C2C or SDK_CONV_GROUP
    QString peer;          // the other user, or the group id
    bool visible = false;
    QString lastMsgID;
    qint64 lastTime = 0;   // seconds
    int unread = 0;
    bool pinned = false;
    int recvOpt = 0;
    QString draftText;
    qint64 draftTime = 0;
    qint64 readTime = 0;   // one-to-one read cursor (seconds)
    qint64 readSeq = 0;    // group read cursor
    QJsonArray atInfo;     // [{seq, atType}]
    qint64 historyFloor = 0;  // history starts after this sequence

    QString thread() const;
};

// What happened to a conversation: its owner gets onNewConversation for a
// conversation that (re)appears and onConversationChanged for any other change.
enum class ConversationChange { None, Changed, Created };

class ConversationStore {
public:
    explicit ConversationStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    // "c2c_<user>" or "group_<group>" → (type, peer); nothing for any other id.
    static std::optional<std::pair<int, QString>> parseID(const QString& conversationID);
    static QString idFor(int type, const QString& peer);

    std::optional<ConversationRow> find(const QString& owner, const QString& conversationID) const;
    // The row, or a new invisible one (not stored yet).
    ConversationRow rowOrNew(const QString& owner, int type, const QString& peer) const;
    bool save(const ConversationRow& row);

    // A stored message lands in the owner's conversation: it becomes its last
    // message unless the conversation holds a newer one, and counts as unread
    // unless the owner sent it.
    ConversationChange onMessage(const QString& owner, int type, const QString& peer, const QString& msgID,
                                 qint64 timestamp, const QString& sender);

    // One page of visible conversations in list order (pinned first, then the
    // later of draft and last-message time, newest first). `cursor` is the
    // text of the previous page ("0" or "" for the first).
    struct Page {
        QList<ConversationRow> rows;
        QString nextCursor;
        bool finished = true;
    };
    std::optional<Page> page(const QString& owner, const QString& cursor, int count) const;
    QList<ConversationRow> visible(const QString& owner) const;

    // The SDK's conversation record for its owner.
    QJsonObject toJson(const ConversationRow& row) const;
    // Sends the owner onNewConversation/onConversationChanged with the rows' current state.
    void notify(const QString& owner, const QStringList& conversationIDs, ConversationChange change);

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
