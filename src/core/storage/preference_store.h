#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velora {

// The typed key-value preference store behind UserStorage, kept in one JSON
// file readable by the owner only. Reads come from an in-memory snapshot taken
// when the store opened; `reload` takes a new one. A write replaces one key in
// the file as it is on disk now (so keys written by another writer survive)
// and in this snapshot. Keys are opaque strings.
class PreferenceStore {
public:
    explicit PreferenceStore(QString filePath);
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // The store of this process, in the application data folder.
    static PreferenceStore& instance();
    static QString defaultFilePath();

    // Reads the file once; later calls do nothing. Every accessor opens the
    // store on first use, so an early read sees the file rather than nothing.
    void open();
    bool isOpen() const { return open_; }
    // Takes a new snapshot from the file (values written by others appear).
    void reload();
    const QString& filePath() const { return path_; }

    bool contains(const QString& key) const;
    QStringList keys() const;

    // A value of another type than the one asked for reads as absent.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    // Each returns whether the file was written.
    bool setString(const QString& key, const QString& value);
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    // Sets the values of `set` and removes the keys of `remove` in one write,
    // tried twice. With `shrinkInPlace`, when the file cannot be replaced (a
    // full disk) and the new content is no longer than the file, the file
    // is overwritten where it lies instead, which needs no free space: for a
    // change that must not be lost, such as the end of a session, a file
    // left torn by a crash at that moment (read as damaged: no values) is
    // the lesser harm.
    bool update(const QJsonObject& set, const QStringList& remove, bool shrinkInPlace = false);

    // Tests only: replaces the atomic replacement of the file (answering
    // whether it was written), e.g. by one that fails as on a full disk. An
    // empty function restores writeFileAtomically.
    using Writer = std::function<bool(const QString& path, const QByteArray& data)>;
    static void setWriterForTest(Writer writer);

private:
    enum class FileState { Read, Missing, Damaged };
    FileState readFile(QJsonObject& out) const;
    const QJsonObject& snapshot() const;
    bool write(const QString& key, const std::optional<QJsonValue>& value);

    QString path_;
    bool open_ = false;
    QJsonObject snapshot_;
};

}  // namespace velora
