#pragma once

#include "devserver/core/message_access.h"
#include "devserver/core/message_store.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// What a search selects. Keywords are compared case-insensitively as
// substrings of the searchable text; an empty list selects by the other
// filters alone.
struct SearchFilter {
    QStringList keywords;
    bool allKeywords = false;  // every keyword must occur (else any one)
    QList<int> types;          // element types; empty = all
    QStringList senders;       // empty = all
    std::optional<qint64> from;  // seconds, inclusive
    std::optional<qint64> to;
};

// The search index of stored messages: one row per message with its place
// and its searchable text, case-folded: the text of text messages, file
// names, and for custom messages the texts and file names inside their
// payload (never the raw payload, whose keys would match everything).
class MessageSearchIndex {
public:
    explicit MessageSearchIndex(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);
    static QString searchableText(int elemType, const QJsonObject& elements);
    // The form keywords and texts are compared in.
    static QString fold(const QString& text) { return text.toCaseFolded(); }

    bool add(const StoredMessage& m);
    bool setText(const QString& msgID, const QString& text);
    // A revoked message is found by nobody.
    bool markRevoked(const QString& msgID);

    // Hits per chat over the viewer's chats; the newest hit of each.
    struct ThreadHits {
        QString thread;
        int count = 0;
        QString newestMsgID;
        qint64 newestKey = 0;  // orders chats by their newest hit
    };
    QList<ThreadHits> hitsByThread(const QString& viewer, const QList<ThreadScope>& scopes,
                                   const SearchFilter& filter) const;
    // Hits of one chat: their number, and one page of ids, newest first.
    int count(const QString& viewer, const ThreadScope& scope, const SearchFilter& filter) const;
    QStringList page(const QString& viewer, const ThreadScope& scope, const SearchFilter& filter, int offset,
                     int limit) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
