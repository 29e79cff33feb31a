#pragma once

#include <QFile>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace velora::devserver {

class ObjectStore;

// One upload being written. The bytes go to a hidden temporary file that
// becomes the object only on commit(); dropping it unfinished removes them.
class IncomingObject {
public:
    IncomingObject(ObjectStore* store, QString key, std::unique_ptr<QFile> file);
    ~IncomingObject();
    IncomingObject(const IncomingObject&) = delete;
    IncomingObject& operator=(const IncomingObject&) = delete;

    bool write(const char* data, qint64 size);
    // Flushes to disk and publishes the object under its key.
    bool commit();
    const QString& key() const { return key_; }

private:
    void discard();
    ObjectStore* store_;
    QString key_;
    std::unique_ptr<QFile> file_;
};

// Stored objects under <data>/objects, named by server-made random keys;
// uploads in progress under <data>/incoming, which is never served.
class ObjectStore {
public:
    explicit ObjectStore(const QString& dataDir);

    // Creates the folders and clears uploads left over by an earlier run.
    std::optional<QString> prepare();

    // A new random key, with the extension when it is short and alphanumeric.
    static QString newKey(const QString& ext);
    // Only keys of newKey()'s form name objects; anything else is refused.
    static bool isValidKey(const QString& key);

    // Path of a stored object, or empty when the key is invalid or not stored.
    QString objectPath(const QString& key) const;
    // Whether `key` is stored or being uploaded.
    bool isTaken(const QString& key) const;
    // Starts writing `key`; none when it is invalid, stored, or already being
    // uploaded, or the temporary file cannot be made.
    std::unique_ptr<IncomingObject> beginUpload(const QString& key);

private:
    friend class IncomingObject;
    bool publish(const QString& key, QFile& file);
    void release(const QString& key) { inProgress_.remove(key); }

    QString objectsDir_;
    QString incomingDir_;
    QSet<QString> inProgress_;
};

}  // namespace velora::devserver
