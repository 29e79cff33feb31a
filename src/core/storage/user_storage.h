#pragma once

#include "core/storage/login_response.h"
#include "core/storage/preference_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// The one typed facade over the preference store: the stored sign-in, the
// signed-in flag, settings, per-user caches and queues, sign-in attempt
// counters and the app-lock digest (also mirrored into a file).
//
// Per-user keys are the base name, "_" and the user id of the stored sign-in
// ("anonymous" when none is stored or it cannot be read), worked out anew at
// every access. Writes complete at once and return whether the store was
// written. JSON values that cannot be read give the empty value.
class UserStorage {
public:
    // `supportFolder` holds the app-lock mirror files.
    UserStorage(PreferenceStore& store, QString supportFolder);
    UserStorage(const UserStorage&) = delete;
    UserStorage& operator=(const UserStorage&) = delete;

    // The storage of this process, over PreferenceStore::instance() and the
    // application data folder.
    static UserStorage& instance();

    void init();
    bool isInitialized() const { return store_.isOpen(); }
    void reload();
    // Signs the stored session out: removes "login_info" and "user_info",
    // stores false under "is_logged_in" and, unless `keepLockPassword`, removes
    // the signed-in user's app-lock digest and its mirror file.
    bool clearAll(bool keepLockPassword = true);
    std::optional<QString> getCurrentUserId() const;
    // Other parts keep a few keys of their own in the same store.
    PreferenceStore& preferences() { return store_; }

    // Sign-in record and flags.
    bool saveLoginInfo(const LoginResponse& info);
    std::optional<LoginResponse> getLoginInfo() const;
    bool removeLoginInfo();
    std::optional<UserInfo> getUserInfo() const;
    bool removeUserInfo();
    bool setLoggedIn(bool value);
    bool isLoggedIn() const;

    // Settings.
    std::optional<QString> getShortcutConfig() const;
    bool setShortcutConfig(const QString& config);
    bool isDesktopNotificationSoundEnabled() const;
    bool setDesktopNotificationSoundEnabled(bool enabled);
    bool setChatBackground(const QString& type, const QString& path, bool isDarkImage);
    std::optional<QString> getChatBackground() const;
    double getFontSize() const;
    bool setFontSize(double size);
    bool hasPromptedNotificationPermission() const;
    // The folder the user last chose a file in (per user).
    std::optional<QString> getLastFileFolder() const;
    bool setLastFileFolder(const QString& folder);
    bool setHasPromptedNotificationPermission();

    // System-notice cache (per user).
    bool isSystemNotificationDeleted() const;
    bool setSystemNotificationDeleted(bool deleted);
    QStringList getReadNotificationIds() const;
    bool saveReadNotificationIds(const QStringList& ids);
    bool addReadNotificationId(const QString& id);
    QList<QJsonObject> getCachedNotifications() const;
    bool saveCachedNotifications(const QList<QJsonObject>& notifications);
    qint64 getCachedNotificationVersion() const;
    bool saveCachedNotificationVersion(qint64 version);

    // Received call ids (per user): entries {"id", "ts"}, five minutes, at most 30.
    bool saveReceivedCallId(const QString& callId);
    bool hasReceivedCallId(const QString& callId) const;
    QList<QJsonObject> getReceivedCallIds() const;

    // Unfinished uploads (per user), each the JSON form of a pending upload
    // record, told apart by its "id".
    QList<QJsonObject> getPendingFileUploads() const;
    bool savePendingFileUpload(const QJsonObject& upload);
    bool removePendingFileUpload(const QString& id);
    bool clearPendingFileUploads();

    // Friend-request greetings (per user): user id → greeting.
    bool savePendingFriendGreeting(const QString& userId, const QString& greeting);
    bool removePendingFriendGreeting(const QString& userId);
    std::optional<QString> getPendingFriendGreeting(const QString& userId) const;

    // Blocked users (per user).
    QStringList getBlockedUsers() const;
    bool setBlockedUsers(const QStringList& userIds);
    bool addBlockedUser(const QString& userId);
    bool removeBlockedUser(const QString& userId);
    bool isUserBlocked(const QString& userId) const;

    // Sign-in attempts, keyed by the account text typed at sign-in.
    qint64 getPasswordAttempts(const QString& account) const;
    bool savePasswordAttempts(const QString& account, qint64 count);
    std::optional<QDateTime> getPasswordLockInfo(const QString& account) const;
    bool savePasswordLockInfo(const QString& account, const QDateTime& until);
    void clearPasswordAttempts(const QString& account);

    // App-lock digest. A false or empty result also covers a mirror file that
    // could not be written, deleted or read (logged).
    bool hasLockPassword() const;
    bool hasLockPasswordForUser(const QString& userId) const;
    std::optional<QString> getLockPasswordAsync();
    bool setLockPasswordForUser(const QString& userId, const QString& digest);
    bool removeLockPasswordForUser(const QString& userId);
    bool removeLockPassword();

    // Where the mirror file of `userId` lives ("default" for an empty id).
    QString lockPasswordFilePath(const QString& userId) const;

private:
    QString userKey(const QString& base) const;
    QString lockKey() const;
    std::optional<QJsonValue> readJson(const QString& key) const;
    QJsonArray readArray(const QString& key) const;
    bool writeJson(const QString& key, const QJsonValue& value);
    bool storeListOrRemove(const QString& key, const QJsonArray& list);
    QMap<QString, QString> readGreetings() const;

    PreferenceStore& store_;
    QString supportFolder_;
};

}  // namespace velora
