/*
 * Turns typed reads and writes of the sign-in record, the settings and the sign-in attempt
 * counters into plain entries of one preference store. Structured values go through writeJson and
 * readJson, which keep them as compact JSON text inside a string entry. Per-user entries take
 * their key from the user id in the stored login record, so saving or removing that record changes
 * which entries later calls reach. Nothing is cached here: a getter asks the store at each call,
 * and an absent value comes back as an empty optional or a fixed default.
 */
#include "core/storage/user_storage.h"

#include "platform/logging/log_util.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

namespace velora {

namespace {
const QString kLoginInfo = QStringLiteral("login_info");
const QString kUserInfo = QStringLiteral("user_info");
const QString kIsLoggedIn = QStringLiteral("is_logged_in");
const QString kShortcutConfig = QStringLiteral("shortcut_config");
const QString kNotificationSound = QStringLiteral("desktop_notification_sound_enabled");
const QString kChatBackground = QStringLiteral("chat_background");
const QString kFontSize = QStringLiteral("font_size");
const QString kPromptedPermission = QStringLiteral("has_prompted_notification_permission");
const QString kPwdAttempts = QStringLiteral("pwd_attempts_");
const QString kPwdLockUntil = QStringLiteral("pwd_lock_until_");
}  // namespace

UserStorage::UserStorage(PreferenceStore& store, QString supportFolder)
    : store_(store), supportFolder_(std::move(supportFolder)) {}

// Built on the first call and kept until the process ends. The data folder is looked up at that
// moment and depends on the application's name, so that name has to be set before anything calls
// this.
UserStorage& UserStorage::instance() {
    static UserStorage storage(PreferenceStore::instance(),
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return storage;
}

void UserStorage::init() { store_.open(); }

// A store that was never opened is left alone, so this may be called before init().
void UserStorage::reload() {
    if (store_.isOpen()) store_.reload();
}

bool UserStorage::clearAll(bool keepLockPassword) {
    // Read before the update below, because the id lives in the login record which that update
    // removes. Read afterwards it would be gone, and neither the lock key nor the mirror file
    // could be worked out.
    const std::optional<QString> userId = getCurrentUserId();
    // One write for the whole session, which a full disk must not stop: a
    // next start must never find the session that was signed out.
    QStringList gone{kLoginInfo, kUserInfo};
    if (!keepLockPassword && userId) gone << lockKey();  // the signed-in user's app-lock record
    // A failure here does not end the sign-out: in the next step the mirror removal stands to the
    // left of &&, so it runs even when ok is already false.
    bool ok = store_.update(QJsonObject{{kIsLoggedIn, false}}, gone, /*shrinkInPlace=*/true);
    // Then its mirror file.
    if (!keepLockPassword && userId) ok = removeLockPasswordForUser(*userId) && ok;
    return ok;
}

std::optional<QString> UserStorage::getCurrentUserId() const {
    const std::optional<LoginResponse> info = getLoginInfo();
    if (!info) return std::nullopt;
    return info->userId;
}

// An empty stored folder reads as none, so storing an empty text has the effect of forgetting the
// folder.
std::optional<QString> UserStorage::getLastFileFolder() const {
    std::optional<QString> folder = store_.getString(userKey(QStringLiteral("last_file_folder")));
    if (folder && folder->isEmpty()) return std::nullopt;
    return folder;
}

bool UserStorage::setLastFileFolder(const QString& folder) {
    return store_.setString(userKey(QStringLiteral("last_file_folder")), folder);
}

// With user id "42" the base "last_file_folder" becomes "last_file_folder_42"; with no readable
// sign-in it becomes "last_file_folder_anonymous". The login record is parsed on each call, so a
// key must not be kept across a change of user.
QString UserStorage::userKey(const QString& base) const {
    const std::optional<QString> userId = getCurrentUserId();
    return base + QLatin1Char('_') + (userId ? *userId : QStringLiteral("anonymous"));
}

std::optional<QJsonValue> UserStorage::readJson(const QString& key) const {
    const std::optional<QString> raw = store_.getString(key);
    if (!raw || raw->isEmpty()) return std::nullopt;
    QJsonParseError error{};
    // Wrapped so that any JSON value, not only objects and arrays, decodes.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + raw->toUtf8() + "]", &error);
    // The size check catches text that is valid only because of the added brackets: "1,2" parses
    // as a list of two and blanks parse as a list of none, and both are refused.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
}

// A missing key, broken JSON and a value of another kind all give the same empty array, so callers
// cannot tell them apart.
QJsonArray UserStorage::readArray(const QString& key) const {
    const std::optional<QJsonValue> v = readJson(key);
    return v && v->isArray() ? v->toArray() : QJsonArray();
}

// Takes objects and arrays only. Any other kind, null included, returns false and leaves the
// stored value as it was.
bool UserStorage::writeJson(const QString& key, const QJsonValue& value) {
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        return false;
    return store_.setString(key, QString::fromUtf8(text));
}

// An empty list drops the key instead of storing "[]"; readArray gives an empty array either way.
bool UserStorage::storeListOrRemove(const QString& key, const QJsonArray& list) {
    return list.isEmpty() ? store_.remove(key) : writeJson(key, list);
}

// Sign-in record and flags.

bool UserStorage::saveLoginInfo(const LoginResponse& info) { return writeJson(kLoginInfo, info.toJson()); }

std::optional<LoginResponse> UserStorage::getLoginInfo() const {
    const std::optional<QJsonValue> v = readJson(kLoginInfo);
    if (!v) return std::nullopt;
    return LoginResponse::fromJson(*v);
}

bool UserStorage::removeLoginInfo() { return store_.remove(kLoginInfo); }

std::optional<UserInfo> UserStorage::getUserInfo() const {
    const std::optional<QJsonValue> v = readJson(kUserInfo);
    if (!v) return std::nullopt;
    return UserInfo::fromJson(*v);
}

bool UserStorage::removeUserInfo() { return store_.remove(kUserInfo); }

bool UserStorage::setLoggedIn(bool value) { return store_.setBool(kIsLoggedIn, value); }

// The flag and the login record are separate entries: setLoggedIn and saveLoginInfo each touch
// only their own, while clearAll resets both in one update.
bool UserStorage::isLoggedIn() const { return store_.getBool(kIsLoggedIn).value_or(false); }

// Settings.

std::optional<QString> UserStorage::getShortcutConfig() const { return store_.getString(kShortcutConfig); }

bool UserStorage::setShortcutConfig(const QString& config) { return store_.setString(kShortcutConfig, config); }

// Sound is on until a value has been stored.
bool UserStorage::isDesktopNotificationSoundEnabled() const {
    return store_.getBool(kNotificationSound).value_or(true);
}

bool UserStorage::setDesktopNotificationSoundEnabled(bool enabled) {
    return store_.setBool(kNotificationSound, enabled);
}

bool UserStorage::setChatBackground(const QString& type, const QString& path, bool isDarkImage) {
    return writeJson(kChatBackground, QJsonObject{{QStringLiteral("type"), type},
                                                  {QStringLiteral("path"), path},
                                                  {QStringLiteral("isDarkImage"), isDarkImage}});
}

// Hands out the JSON text as setChatBackground stored it, with "type", "path" and "isDarkImage";
// parsing is left to the caller.
std::optional<QString> UserStorage::getChatBackground() const { return store_.getString(kChatBackground); }

double UserStorage::getFontSize() const { return store_.getDouble(kFontSize).value_or(1.0); }

bool UserStorage::setFontSize(double size) { return store_.setDouble(kFontSize, size); }

bool UserStorage::hasPromptedNotificationPermission() const {
    return store_.getBool(kPromptedPermission).value_or(false);
}

bool UserStorage::setHasPromptedNotificationPermission() { return store_.setBool(kPromptedPermission, true); }

// Sign-in attempts.

qint64 UserStorage::getPasswordAttempts(const QString& account) const {
    return store_.getInt(kPwdAttempts + account).value_or(0);
}

bool UserStorage::savePasswordAttempts(const QString& account, qint64 count) {
    return store_.setInt(kPwdAttempts + account, count);
}

// The lock end is kept as decimal text in milliseconds since the epoch, so "60000" means one
// minute after it. Text that is not a whole number counts as no lock. An end already past is still
// returned, and comparing it with the present is up to the caller.
std::optional<QDateTime> UserStorage::getPasswordLockInfo(const QString& account) const {
    const std::optional<QString> raw = store_.getString(kPwdLockUntil + account);
    if (!raw) return std::nullopt;
    bool ok = false;
    const qint64 ms = raw->trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

bool UserStorage::savePasswordLockInfo(const QString& account, const QDateTime& until) {
    return store_.setString(kPwdLockUntil + account, QString::number(until.toMSecsSinceEpoch()));
}

// Count and lock end are two entries and both must go: with only the count removed,
// getPasswordLockInfo would still report the old lock end.
void UserStorage::clearPasswordAttempts(const QString& account) {
    store_.remove(kPwdAttempts + account);
    store_.remove(kPwdLockUntil + account);
}

}  // namespace velora
