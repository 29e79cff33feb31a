#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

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
