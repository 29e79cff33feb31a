#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velora::devserver {

class ChatCore;

// Images uploaded through the chat session. Each gets an unguessable key,
// since downloads carry no token; its URL is the configured media base URL
// followed by "/" and the key.
struct MediaRecord {
    QString key;
    QString owner;
    QString mimeType;
    int width = 0;
    int height = 0;
    qint64 size = 0;
    QByteArray data;  // empty unless asked for
};

class MediaStore {
public:
    explicit MediaStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    // Stores the bytes under a new key (set into record.key).
    bool insert(MediaRecord& record);
    std::optional<MediaRecord> find(const QString& key, bool withData = false) const;
    QString urlFor(const QString& key) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
