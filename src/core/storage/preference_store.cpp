/*
 * Keeps a snapshot of one JSON object in memory for reads and goes back to the file for each
 * change. A change reads the file again, edits that object, replaces the file and only then edits
 * the snapshot, so a failed write leaves memory as it was. Typed getters check the JSON type and
 * typed setters all pass through write(), while update() handles several keys at once. Nothing
 * here locks, so calls on one store must not overlap across threads.
 */
#include "core/storage/preference_store.h"

#include "core/storage/atomic_file.h"
#include "platform/logging/log_util.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

// Shared by all stores of the process. An empty function tests as false, which sends replaceFile
// to the atomic writer.
PreferenceStore::Writer& testWriter() {
    static PreferenceStore::Writer writer;
    return writer;
}

bool replaceFile(const QString& path, const QByteArray& data) {
    if (const PreferenceStore::Writer& writer = testWriter()) return writer(path, data);
    return writeFileAtomically(path, data);
}

// Writes `data` over the start of the existing file and cuts it there: no
// new block is needed when `data` is no longer than the file.
bool overwriteInPlace(const QString& path, const QByteArray& data) {
    const QByteArray name = QFile::encodeName(path);
    // Opened without O_CREAT or O_TRUNC: a missing file fails, and truncating first would give up
    // the very blocks the new data is to reuse.
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Longer data is refused before a byte is touched: 80 bytes fit a file of 100, 120 do not.
    bool ok = ::fstat(fd, &info) == 0 && info.st_size >= data.size();
    qint64 done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, otherwise the loop would never end.
        ok = n > 0;
        if (ok) done += n;
    }
    // The cut comes after the writing and removes what is left of the old, longer content.
    ok = ok && ::ftruncate(fd, off_t(data.size())) == 0 && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failure.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

}  // namespace

void PreferenceStore::setWriterForTest(Writer writer) { testWriter() = std::move(writer); }

PreferenceStore::PreferenceStore(QString filePath) : path_(std::move(filePath)) {}

PreferenceStore& PreferenceStore::instance() {
    // The path is fixed by the first call. Qt builds the application data folder from the
    // application and organization names, so these must be set before it.
    static PreferenceStore store(defaultFilePath());
    return store;
}

QString PreferenceStore::defaultFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("preferences.json"));
}

// Sets `out` only when it answers Read; otherwise the caller's object stays as it was, which
// reload() and the writers rely on.
PreferenceStore::FileState PreferenceStore::readFile(QJsonObject& out) const {
    QFile file(path_);
    if (!file.exists()) return FileState::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        Log::w(QStringLiteral("Preference file cannot be read: %1").arg(file.errorString()));
        return FileState::Damaged;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        Log::w(QStringLiteral("Preference file is empty; starting without stored values"));
        return FileState::Damaged;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::w(QStringLiteral("Preference file is damaged (%1); starting without stored values")
                   .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                : QStringLiteral("not an object")));
        return FileState::Damaged;
    }
    out = doc.object();
    return FileState::Read;
}

void PreferenceStore::open() {
    if (open_) return;
    open_ = true;
    reload();
}

void PreferenceStore::reload() {
    open_ = true;
    QJsonObject fresh;
    // The answer is not needed: a missing or damaged file leaves `fresh` empty, and the values
    // held in memory so far are dropped.
    readFile(fresh);
    snapshot_ = fresh;
}

const QJsonObject& PreferenceStore::snapshot() const {
    // The const accessors may cause the first file read, which changes members, hence the cast.
    if (!open_) const_cast<PreferenceStore*>(this)->open();
    return snapshot_;
}

bool PreferenceStore::contains(const QString& key) const { return snapshot().contains(key); }

QStringList PreferenceStore::keys() const { return snapshot().keys(); }

std::optional<QString> PreferenceStore::getString(const QString& key) const {
    const QJsonValue v = snapshot().value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const {
    const QJsonValue v = snapshot().value(key);
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
    const QJsonValue v = snapshot().value(key);
    // JSON has one number type, so the checks below decide: 3.0 reads as 3, 3.5 as absent.
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // (A whole number outside qint64's range is no integer here either.)
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18) return std::nullopt;
    return v.toInteger(static_cast<qint64>(d));
}

std::optional<double> PreferenceStore::getDouble(const QString& key) const {
    const QJsonValue v = snapshot().value(key);
    // Whole numbers pass too, so a value stored by setInt can be read here.
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
    const QJsonValue v = snapshot().value(key);
    if (!v.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : v.toArray()) {
        // One item that is not text makes the whole list absent, while an empty array gives an
        // empty list.
        if (!item.isString()) return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

bool PreferenceStore::setString(const QString& key, const QString& value) { return write(key, QJsonValue(value)); }

bool PreferenceStore::setBool(const QString& key, bool value) { return write(key, QJsonValue(value)); }

bool PreferenceStore::setInt(const QString& key, qint64 value) { return write(key, QJsonValue(value)); }

bool PreferenceStore::setDouble(const QString& key, double value) {
    // Refused before any write, so the value stored earlier stays.
    if (!std::isfinite(value)) return false;  // JSON has no form for it
    return write(key, QJsonValue(value));
}

bool PreferenceStore::setStringList(const QString& key, const QStringList& value) {
    return write(key, QJsonValue(QJsonArray::fromStringList(value)));
}

bool PreferenceStore::remove(const QString& key) { return write(key, std::nullopt); }

// No value means removal. Returns true when the file holds the change, or when there was nothing
// to remove.
bool PreferenceStore::write(const QString& key, const std::optional<QJsonValue>& value) {
    snapshot();  // opens on first use
    // Start from the file as it is now, so that keys another writer stored
    // since our snapshot are kept; a missing or damaged file gives way to ours.
    QJsonObject base;
    // The snapshot as base writes all known values back. After a good read, keys of other writers
    // are kept in the file but enter the snapshot only with reload().
    if (readFile(base) != FileState::Read) base = snapshot_;
    if (value) {
        base.insert(key, *value);
    } else if (base.contains(key)) {
        base.remove(key);
    } else {
        // The base has no such key, so the file is not rewritten. The snapshot may still hold it
        // if another writer removed it from the file.
        snapshot_.remove(key);
        return true;
    }
    if (!replaceFile(path_, QJsonDocument(base).toJson(QJsonDocument::Compact))) return false;
    if (value)
        snapshot_.insert(key, *value);
    else
        snapshot_.remove(key);
    return true;
}

bool PreferenceStore::update(const QJsonObject& set, const QStringList& remove, bool shrinkInPlace) {
    snapshot();  // opens on first use
    QJsonObject base;
    if (readFile(base) != FileState::Read) base = snapshot_;
    // Values are set first and keys removed after, so a key named in both ends up absent.
    for (auto it = set.begin(); it != set.end(); ++it) base.insert(it.key(), it.value());
    for (const QString& key : remove) base.remove(key);
    const QByteArray data = QJsonDocument(base).toJson(QJsonDocument::Compact);
    // The second attempt runs only if the first failed, with the same bytes.
    bool written = replaceFile(path_, data) || replaceFile(path_, data);
    if (!written && shrinkInPlace) {
        // Reached only after both replacements failed. It too can fail, for instance when the new
        // content is longer than the file, and then the snapshot is left alone.
        written = overwriteInPlace(path_, data);
        Log::w(written ? QStringLiteral("Preference file could not be replaced; overwritten in place")
                       : QStringLiteral("Preference file could not be written in place either"));
    }
    if (!written) return false;
    // Same order as for the file, so that both agree on a key named in both arguments.
    for (auto it = set.begin(); it != set.end(); ++it) snapshot_.insert(it.key(), it.value());
    for (const QString& key : remove) snapshot_.remove(key);
    return true;
}

}  // namespace velora
