#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace velora::devserver {

class ChatCore;

// Seeds a user's chats with a realistic amount of data, for benchmarks and
// for looking at the client with more than a handful of messages:
// `conversations` one-to-one conversations with new peers (made as chat
// users "<owner>-seed-<n>" when missing), one message each; a chat with
// `peer` of `messages` messages of mixed kinds (texts, links, long texts,
// replies, images, videos, files, voice, rich text, merged records, revoked
// messages) spread over days; and a new group of the owner, the peer and up
// to four of the new peers with its tips and a few messages that mention
// the owner and everybody. Messages are built from the requests the client
// sends and stored as message.send stores them, except that their times lie
// in the past; voice messages are stored as the control API injects them.
// Nothing is delivered: a signed-in client sees the data once it reloads
// (at its next sign-in).
struct ChatSeed {
    QString owner;  // an existing user
    QString peer;   // an existing user other than the owner
    int conversations = 0;
    int messages = 0;
    // Told one line at the start of each stage and every few thousand
    // messages, with the counts so far (for a console that would otherwise
    // stay silent for seconds).
    std::function<void(const QString&)> progress;
};

inline constexpr int kMaxSeedConversations = 100000;
inline constexpr int kMaxSeedMessages = 200000;

struct ChatSeedResult {
    int code = 0;
    QString desc;
    QString groupID;
    int conversations = 0;  // conversations with new peers that got a message
    int messages = 0;       // messages in the chat with the peer
    int groupMessages = 0;  // messages in the group, its tips included
    qint64 elapsedMs = 0;

    QJsonObject toJson() const;
};

// The conversations and the chat are stored in one transaction, then the
// group through its operations. A refusal of the request (SDK code and
// reason) changes nothing.
ChatSeedResult seedChats(ChatCore& core, const ChatSeed& seed);

}  // namespace velora::devserver
