// UserStorage: the per-user caches and queues.
#include "core/storage/user_storage.h"

#include "platform/clock/clock.h"

namespace velora {

namespace {
const QString kSystemNotificationDeleted = QStringLiteral("system_notification_deleted");
const QString kReadNotificationIds = QStringLiteral("read_notification_ids");
const QString kCachedNotifications = QStringLiteral("cached_notifications");
const QString kCachedNotificationVersion = QStringLiteral("cached_notification_version");
const QString kReceivedCallIds = QStringLiteral("received_call_ids");
const QString kPendingFileUploads = QStringLiteral("pending_file_uploads");
const QString kPendingFriendGreetings = QStringLiteral("pending_friend_greetings");
const QString kBlockedUsers = QStringLiteral("blocked_users");

// An entry counts while its "ts" is later than now minus this window. With now at 1'000'000 the
// cutoff is 700'000: a "ts" of 700'001 still counts, 700'000 does not.
constexpr qint64 kCallIdWindowMs = 300'000;
constexpr int kMaxCallIds = 30;

// A list of texts, or nothing when any element is not a text.
std::optional<QStringList> textList(const QJsonArray& array) {
    // All or nothing: one element of the wrong kind discards the whole list, and the getters below
    // turn that into an empty one.
    QStringList out;
    for (const QJsonValue& v : array) {
        if (!v.isString()) return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

// A list of objects, or nothing when any element is not an object.
std::optional<QList<QJsonObject>> objectList(const QJsonArray& array) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : array) {
        if (!v.isObject()) return std::nullopt;
        out.append(v.toObject());
    }
    return out;
}

// Keeps the first occurrence and the order, so {a, b, a} gives {a, b}. Each id is searched for in
// the result so far, which suits short lists.
QStringList withoutDuplicates(const QStringList& ids) {
    QStringList out;
    for (const QString& id : ids)
        if (!out.contains(id)) out.append(id);
    return out;
}
}  // namespace

// System notices.

bool UserStorage::isSystemNotificationDeleted() const {
    return store_.getBool(userKey(kSystemNotificationDeleted)).value_or(false);
}

bool UserStorage::setSystemNotificationDeleted(bool deleted) {
    return store_.setBool(userKey(kSystemNotificationDeleted), deleted);
}

QStringList UserStorage::getReadNotificationIds() const {
    return textList(readArray(userKey(kReadNotificationIds))).value_or(QStringList());
}

// An empty list is stored as "[]" here, not removed as in the upload and blocked-user lists;
// getReadNotificationIds returns an empty list in both cases.
bool UserStorage::saveReadNotificationIds(const QStringList& ids) {
    return writeJson(userKey(kReadNotificationIds), QJsonArray::fromStringList(withoutDuplicates(ids)));
}

// An id already in the list returns true without a write. Otherwise the whole list is read,
// extended and stored again.
bool UserStorage::addReadNotificationId(const QString& id) {
    QStringList ids = getReadNotificationIds();
    if (ids.contains(id)) return true;
    ids.append(id);
    return saveReadNotificationIds(ids);
}

QList<QJsonObject> UserStorage::getCachedNotifications() const {
    return objectList(readArray(userKey(kCachedNotifications))).value_or(QList<QJsonObject>());
}

// Replaces the whole cache in the given order. The version is a separate entry, so a caller that
// changes both has to save both.
bool UserStorage::saveCachedNotifications(const QList<QJsonObject>& notifications) {
    QJsonArray array;
    for (const QJsonObject& n : notifications) array.append(n);
    return writeJson(userKey(kCachedNotifications), array);
}

qint64 UserStorage::getCachedNotificationVersion() const {
    return store_.getInt(userKey(kCachedNotificationVersion)).value_or(0);
}

bool UserStorage::saveCachedNotificationVersion(qint64 version) {
    return store_.setInt(userKey(kCachedNotificationVersion), version);
}

// Received calls.

QList<QJsonObject> UserStorage::getReceivedCallIds() const {
    return objectList(readArray(userKey(kReceivedCallIds))).value_or(QList<QJsonObject>());
}

// Rewrites the list on each save: expired entries and an older entry with the same id are left
// out, then the call is appended with the current time. A repeated id therefore starts a new
// window and moves to the end. Blank ids are refused.
bool UserStorage::saveReceivedCallId(const QString& callId) {
    if (callId.trimmed().isEmpty()) return false;
    const qint64 now = Clock::instance().nowMs();
    const qint64 cutoff = now - kCallIdWindowMs;
    QJsonArray kept;
    for (const QJsonObject& entry : getReceivedCallIds()) {
        const qint64 ts = entry.value(QStringLiteral("ts")).toInteger(0);
        const QString id = entry.value(QStringLiteral("id")).toString();
        // An entry without a numeric "ts" reads as 0, which lies before the cutoff, so it is
        // dropped as expired.
        if (ts > cutoff && id != callId) kept.append(entry);
    }
    // New entries go to the end, so trimming from the front removes those saved longest ago. With
    // 30 kept entries this makes 31 and the first one goes; the entry just added always stays.
    kept.append(QJsonObject{{QStringLiteral("id"), callId}, {QStringLiteral("ts"), now}});
    while (kept.size() > kMaxCallIds) kept.removeFirst();
    return writeJson(userKey(kReceivedCallIds), kept);
}

// Checks the age itself, because expired entries stay in the store until the next
// saveReceivedCallId. The id is compared exactly as given; trimming serves only to refuse blank
// ones.
bool UserStorage::hasReceivedCallId(const QString& callId) const {
    if (callId.trimmed().isEmpty()) return false;
    const qint64 cutoff = Clock::instance().nowMs() - kCallIdWindowMs;
    for (const QJsonObject& entry : getReceivedCallIds()) {
        const QJsonValue id = entry.value(QStringLiteral("id"));
        if (id.isString() && id.toString() == callId && entry.value(QStringLiteral("ts")).toInteger(0) > cutoff)
            return true;
    }
    return false;
}

// Unfinished uploads.

QList<QJsonObject> UserStorage::getPendingFileUploads() const {
    return objectList(readArray(userKey(kPendingFileUploads))).value_or(QList<QJsonObject>());
}

// Replaces the entry with the same "id", or adds a new one; either way the upload ends up last. A
// missing or non-text "id" reads as empty text, so such records replace one another.
bool UserStorage::savePendingFileUpload(const QJsonObject& upload) {
    const QString id = upload.value(QStringLiteral("id")).toString();
    QJsonArray list;
    for (const QJsonObject& entry : getPendingFileUploads())
        if (entry.value(QStringLiteral("id")).toString() != id) list.append(entry);
    list.append(upload);
    return writeJson(userKey(kPendingFileUploads), list);
}

// Removing the last entry removes the key as well. An unknown id leaves the entries unchanged, and
// the same list is stored again.
bool UserStorage::removePendingFileUpload(const QString& id) {
    QJsonArray list;
    for (const QJsonObject& entry : getPendingFileUploads())
        if (entry.value(QStringLiteral("id")).toString() != id) list.append(entry);
    return storeListOrRemove(userKey(kPendingFileUploads), list);
}

bool UserStorage::clearPendingFileUploads() { return store_.remove(userKey(kPendingFileUploads)); }

// Friend-request greetings.

QMap<QString, QString> UserStorage::readGreetings() const {
    // Anything but a JSON object gives an empty map. A value that is not a text becomes an empty
    // greeting, which getPendingFriendGreeting reports as none.
    QMap<QString, QString> map;
    const std::optional<QJsonValue> v = readJson(userKey(kPendingFriendGreetings));
    if (!v || !v->isObject()) return map;
    const QJsonObject o = v->toObject();
    for (auto it = o.begin(); it != o.end(); ++it) map.insert(it.key(), it.value().toString());
    return map;
}

// Reads the whole map, changes one entry and writes it back. Id and greeting are trimmed first, so
// "  hi " is stored as "hi", and a blank greeting deletes the entry.
bool UserStorage::savePendingFriendGreeting(const QString& userId, const QString& greeting) {
    const QString id = userId.trimmed();
    if (id.isEmpty()) return false;
    QMap<QString, QString> map = readGreetings();
    const QString text = greeting.trimmed();
    if (text.isEmpty())
        map.remove(id);
    else
        map.insert(id, text);
    const QString key = userKey(kPendingFriendGreetings);
    // Once the last greeting is gone the key goes too, so no empty object stays behind.
    if (map.isEmpty()) return store_.remove(key);
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it) o.insert(it.key(), it.value());
    return writeJson(key, o);
}

// The null text is blank after trimming and so takes the removing branch; a blank id returns false
// there.
bool UserStorage::removePendingFriendGreeting(const QString& userId) {
    return savePendingFriendGreeting(userId, QString());
}

std::optional<QString> UserStorage::getPendingFriendGreeting(const QString& userId) const {
    const QString id = userId.trimmed();
    if (id.isEmpty()) return std::nullopt;
    const QString text = readGreetings().value(id).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Blocked users.

QStringList UserStorage::getBlockedUsers() const {
    return textList(readArray(userKey(kBlockedUsers))).value_or(QStringList());
}

// Trims the ids and drops blanks and repeats, so {" a", "a", ""} is stored as {"a"}. A list with
// nothing left removes the key.
bool UserStorage::setBlockedUsers(const QStringList& userIds) {
    QStringList clean;
    for (const QString& raw : userIds) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !clean.contains(id)) clean.append(id);
    }
    return storeListOrRemove(userKey(kBlockedUsers), QJsonArray::fromStringList(clean));
}

bool UserStorage::addBlockedUser(const QString& userId) {
    QStringList ids = getBlockedUsers();
    if (ids.contains(userId)) return true;
    ids.append(userId);
    return writeJson(userKey(kBlockedUsers), QJsonArray::fromStringList(ids));
}

bool UserStorage::removeBlockedUser(const QString& userId) {
    QStringList ids = getBlockedUsers();
    // An id that is not in the list counts as removed, with no write. Taking out one occurrence is
    // enough, since setBlockedUsers and addBlockedUser never store the same id twice.
    if (!ids.removeOne(userId)) return true;
    return storeListOrRemove(userKey(kBlockedUsers), QJsonArray::fromStringList(ids));
}

// An exact, case-sensitive match. The list is read and parsed on each call, so a caller checking
// many ids does better to fetch getBlockedUsers() once.
bool UserStorage::isUserBlocked(const QString& userId) const { return getBlockedUsers().contains(userId); }

}  // namespace velora
