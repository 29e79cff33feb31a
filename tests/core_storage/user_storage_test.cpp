/*
 * Checks how UserStorage lays out sign-in data, settings and per-user lists over a
 * PreferenceStore, and the app-lock digest over that store and a mirror file. The stored login
 * info decides which keys are used: the user's id is the suffix, and "anonymous" takes its place
 * when nobody is signed in. Tests change data through the storage and look at the raw keys through
 * the store, or plant raw text in the store and read it through the storage. Time-bound entries
 * run on a virtual clock, so their limits can be hit to the millisecond.
 */
#include "core/storage/atomic_file.h"
#include "core/storage/user_storage.h"

#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

using namespace velora;

namespace {

// The store and the storage work on the same data, so a key planted through one is seen by the
// other at once. The folder also holds the app-lock mirror files.
class UserStorageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath(QStringLiteral("preferences.json"))};
    UserStorage storage{store, dir.path()};

    void SetUp() override { storage.init(); }
    // Saves the login info only and leaves the logged-in flag alone; the per-user keys depend on
    // the former. A failed assertion here leaves this helper, not the calling test.
    void signIn(const QString& userId) {
        ASSERT_TRUE(storage.saveLoginInfo(LoginResponse{QStringLiteral("tok"), userId, QStringLiteral("sig")}));
    }
    static QString readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A well-formed app-lock record (salted PBKDF2); `fill` varies salt and hash.
    static QString lockRecord(char fill = 'a') {
        // The parts between the "$" signs are the scheme, the iteration count, the salt and the
        // hash. In Base64 the 16 salt bytes take 24 characters and the 32 hash bytes take 44.
        return QStringLiteral("pbkdf2-sha256$600000$%1$%2")
            .arg(QString::fromLatin1(QByteArray(16, fill).toBase64()),
                 QString::fromLatin1(QByteArray(32, fill).toBase64()));
    }
    static QJsonObject upload(const QString& id, const QString& name) {
        return QJsonObject{{"id", id}, {"conversationID", "c2c_u"}, {"fileName", name},
                           {"filePath", QString(QStringLiteral("/tmp/") + name)}, {"fileSize", 10}, {"createdAt", 1}};
    }
};

TEST_F(UserStorageTest, LoginInfoDecodingAndCurrentUser) {
    EXPECT_FALSE(storage.getLoginInfo());
    EXPECT_FALSE(storage.getCurrentUserId());
    signIn(QStringLiteral("u1"));
    EXPECT_EQ(storage.getLoginInfo(), (LoginResponse{"tok", "u1", "sig"}));
    EXPECT_EQ(storage.getCurrentUserId(), QStringLiteral("u1"));

    // Each key's text form; missing keys read as "".
    store.setString(QStringLiteral("login_info"), QStringLiteral(R"({"token":5})"));
    // Login info is decoded leniently: the number 5 becomes "5" and the two missing keys become
    // "".
    EXPECT_EQ(storage.getLoginInfo(), (LoginResponse{"5", "", ""}));
    // Text that is no JSON object counts as no sign-in at all, so there is no current user either.
    for (const char* bad : {"[1]", "\"text\"", "{not json", ""}) {
        store.setString(QStringLiteral("login_info"), QString::fromUtf8(bad));
        EXPECT_FALSE(storage.getLoginInfo()) << bad;
        EXPECT_FALSE(storage.getCurrentUserId()) << bad;
    }
    store.setString(QStringLiteral("user_info"), QStringLiteral(R"({"id":"1","phone":"p","nickname":"n","avatar":"a"})"));
    EXPECT_EQ(storage.getUserInfo(), (UserInfo{"1", "p", "n", "a"}));
    // User info is stricter than login info: an id given as a number makes the whole record
    // unreadable.
    store.setString(QStringLiteral("user_info"), QStringLiteral(R"({"id":1,"phone":"p","nickname":"n","avatar":"a"})"));
    EXPECT_FALSE(storage.getUserInfo());
}

TEST_F(UserStorageTest, SettingsDefaultsAndRoundTrip) {
    EXPECT_FALSE(storage.isLoggedIn());
    EXPECT_TRUE(storage.isDesktopNotificationSoundEnabled());
    EXPECT_EQ(storage.getFontSize(), 1.0);
    EXPECT_FALSE(storage.hasPromptedNotificationPermission());
    EXPECT_FALSE(storage.getShortcutConfig());
    EXPECT_FALSE(storage.getChatBackground());

    EXPECT_TRUE(storage.setLoggedIn(true));
    EXPECT_TRUE(storage.setDesktopNotificationSoundEnabled(false));
    EXPECT_TRUE(storage.setFontSize(1.15));
    EXPECT_TRUE(storage.setHasPromptedNotificationPermission());
    EXPECT_TRUE(storage.setShortcutConfig(QStringLiteral(R"({"send":"enter"})")));
    EXPECT_TRUE(storage.setChatBackground(QStringLiteral("image"), QStringLiteral("/p/bg.png"), true));

    // A second store on the same file shows that the settings were written to disk and not just
    // held in memory.
    PreferenceStore otherStore(store.filePath());
    UserStorage other(otherStore, dir.path());
    EXPECT_TRUE(other.isLoggedIn());
    EXPECT_FALSE(other.isDesktopNotificationSoundEnabled());
    EXPECT_EQ(other.getFontSize(), 1.15);
    EXPECT_TRUE(other.hasPromptedNotificationPermission());
    EXPECT_EQ(other.getShortcutConfig(), QStringLiteral(R"({"send":"enter"})"));
    // The background is stored as JSON text. It is compared as a parsed object, so the order of
    // its keys does not matter.
    const QJsonObject bg = QJsonDocument::fromJson(other.getChatBackground()->toUtf8()).object();
    EXPECT_EQ(bg, (QJsonObject{{"type", "image"}, {"path", "/p/bg.png"}, {"isDarkImage", true}}));
}

TEST_F(UserStorageTest, PerUserKeysFollowTheStoredSignIn) {
    // Nobody is signed in yet, so this entry goes under the anonymous key. It has to outlast the
    // whole signed-in part below.
    ASSERT_TRUE(storage.savePendingFileUpload(upload("m1", "a.txt")));
    EXPECT_TRUE(store.contains(QStringLiteral("pending_file_uploads_anonymous")));
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(storage.getPendingFileUploads().isEmpty());  // the anonymous list is not read
    ASSERT_TRUE(storage.savePendingFileUpload(upload("m2", "b.txt")));
    ASSERT_TRUE(storage.savePendingFileUpload(upload("m3", "c.txt")));
    ASSERT_TRUE(storage.savePendingFileUpload(upload("m2", "b2.txt")));  // replaces and moves to the end
    // Saving m2, m3 and m2 again leaves two entries, m3 and then the newer m2 with its new file
    // name.
    const QList<QJsonObject> list = storage.getPendingFileUploads();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].value("id").toString(), "m3");
    EXPECT_EQ(list[1].value("fileName").toString(), "b2.txt");
    EXPECT_TRUE(store.contains(QStringLiteral("pending_file_uploads_u1")));
    // Removing the last entry drops the key itself, so no empty list stays behind.
    ASSERT_TRUE(storage.removePendingFileUpload(QStringLiteral("m3")));
    ASSERT_TRUE(storage.removePendingFileUpload(QStringLiteral("m2")));
    EXPECT_FALSE(store.contains(QStringLiteral("pending_file_uploads_u1")));

    // Signed out: back to the anonymous keys.
    ASSERT_TRUE(storage.clearAll());
    EXPECT_FALSE(storage.isLoggedIn());
    // The one entry is m1, saved before the sign-in; clearing the user's session did not touch it.
    EXPECT_EQ(storage.getPendingFileUploads().size(), 1);

    // An empty user id gives keys ending in "_" and the bare app-lock key.
    signIn(QString());
    ASSERT_TRUE(storage.setBlockedUsers({QStringLiteral("x")}));
    EXPECT_TRUE(store.contains(QStringLiteral("blocked_users_")));
    // With an empty user id the bare key is read, so a lock password is found. Removal is refused
    // in this state and the key stays, unlike at the end of the lock test, where no sign-in is
    // stored and the bare key is removed.
    store.setString(QStringLiteral("lock_password"), lockRecord());
    EXPECT_TRUE(storage.hasLockPassword());
    EXPECT_FALSE(storage.removeLockPassword());
    EXPECT_TRUE(store.contains(QStringLiteral("lock_password")));
}

TEST_F(UserStorageTest, ReceivedCallIdsKeepFiveMinutesAndThirtyEntries) {
    ScopedVirtualClock clock;
    // Saves c0 to c29 one second apart. They span only 30 seconds, so age plays no part yet and
    // only the count can push one out.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(storage.saveReceivedCallId(QStringLiteral("c%1").arg(i)));
        clock->advance(std::chrono::milliseconds(1000));
    }
    // The thirty-first id drops the oldest, c0, so the list runs from c1 to "new".
    ASSERT_TRUE(storage.saveReceivedCallId(QStringLiteral("new")));
    QList<QJsonObject> ids = storage.getReceivedCallIds();
    ASSERT_EQ(ids.size(), 30);
    EXPECT_EQ(ids.first().value("id").toString(), "c1");
    EXPECT_EQ(ids.last().value("id").toString(), "new");

    clock->advance(std::chrono::milliseconds(500));
    // Saving a known id again moves it and renews its time without adding an entry, so the size
    // stays 30.
    ASSERT_TRUE(storage.saveReceivedCallId(QStringLiteral("c5")));  // moves to the end with the new time
    ids = storage.getReceivedCallIds();
    EXPECT_EQ(ids.size(), 30);
    EXPECT_EQ(ids.last().value("id").toString(), "c5");
    EXPECT_EQ(ids.last().value("ts").toInteger(), clock->nowMs());

    EXPECT_FALSE(storage.saveReceivedCallId(QStringLiteral("  ")));
    EXPECT_FALSE(storage.hasReceivedCallId(QStringLiteral(" ")));
    EXPECT_TRUE(storage.hasReceivedCallId(QStringLiteral("new")));
    // Half a second passed before c5 was renewed, so "new" is now 300,000 ms old and c5 only
    // 299,500 ms. The limit itself counts as expired.
    clock->advance(std::chrono::milliseconds(300'000 - 500));  // "new" is now exactly five minutes old
    EXPECT_FALSE(storage.hasReceivedCallId(QStringLiteral("new")));
    EXPECT_TRUE(storage.hasReceivedCallId(QStringLiteral("c5")));
}

// Ids are trimmed when saving and when looking up, so " u2 " and "u2" name the same entry. The
// greeting text is trimmed as well, and an id of blanks alone is refused.
TEST_F(UserStorageTest, FriendGreetingsAreTrimmedAndTheLastRemovalDropsTheKey) {
    EXPECT_FALSE(storage.savePendingFriendGreeting(QStringLiteral("  "), QStringLiteral("hi")));
    ASSERT_TRUE(storage.savePendingFriendGreeting(QStringLiteral(" u2 "), QStringLiteral("  你好  ")));
    EXPECT_EQ(storage.getPendingFriendGreeting(QStringLiteral("u2")), QStringLiteral("你好"));
    EXPECT_EQ(storage.getPendingFriendGreeting(QStringLiteral(" u2")), QStringLiteral("你好"));
    EXPECT_FALSE(storage.getPendingFriendGreeting(QStringLiteral("u3")));
    ASSERT_TRUE(storage.removePendingFriendGreeting(QStringLiteral("u2")));
    EXPECT_FALSE(store.contains(QStringLiteral("pending_friend_greetings_anonymous")));
}

TEST_F(UserStorageTest, BlockedUsersAndReadNotices) {
    // Entries are trimmed, empty ones dropped and repeats removed with the first place kept, so
    // five inputs become "a" and "b".
    ASSERT_TRUE(storage.setBlockedUsers({" a", "a", "", "b ", "a"}));
    EXPECT_EQ(storage.getBlockedUsers(), (QStringList{"a", "b"}));
    // Adding a user who is already blocked and removing one who is not both count as success, so
    // callers need not look first.
    ASSERT_TRUE(storage.addBlockedUser(QStringLiteral("a")));
    ASSERT_TRUE(storage.removeBlockedUser(QStringLiteral("zz")));
    ASSERT_TRUE(storage.removeBlockedUser(QStringLiteral("a")));
    EXPECT_TRUE(storage.isUserBlocked(QStringLiteral("b")));
    EXPECT_FALSE(storage.isUserBlocked(QStringLiteral("a")));
    ASSERT_TRUE(storage.setBlockedUsers({}));
    EXPECT_FALSE(store.contains(QStringLiteral("blocked_users_anonymous")));

    // A damaged list reads as empty, and the next addition writes a whole new list in its place.
    store.setString(QStringLiteral("blocked_users_anonymous"), QStringLiteral("[\"a\", oops"));
    EXPECT_TRUE(storage.getBlockedUsers().isEmpty());
    ASSERT_TRUE(storage.addBlockedUser(QStringLiteral("c")));
    EXPECT_EQ(store.getString(QStringLiteral("blocked_users_anonymous")), QStringLiteral("[\"c\"]"));

    // Repeats are dropped here too: n1 and n2 keep their places and only n3 is added at the end.
    ASSERT_TRUE(storage.saveReadNotificationIds({"n1", "n2", "n1"}));
    ASSERT_TRUE(storage.addReadNotificationId(QStringLiteral("n2")));
    ASSERT_TRUE(storage.addReadNotificationId(QStringLiteral("n3")));
    EXPECT_EQ(storage.getReadNotificationIds(), (QStringList{"n1", "n2", "n3"}));
    ASSERT_TRUE(storage.saveCachedNotifications({QJsonObject{{"id", "n1"}}}));
    ASSERT_TRUE(storage.saveCachedNotificationVersion(7));
    EXPECT_EQ(storage.getCachedNotifications(), (QList<QJsonObject>{QJsonObject{{"id", "n1"}}}));
    EXPECT_EQ(storage.getCachedNotificationVersion(), 7);
    EXPECT_FALSE(storage.isSystemNotificationDeleted());
}

TEST_F(UserStorageTest, PasswordAttemptsAndLockTime) {
    const QString account = QStringLiteral("138 0000");
    EXPECT_EQ(storage.getPasswordAttempts(account), 0);
    ASSERT_TRUE(storage.savePasswordAttempts(account, 3));
    const QDateTime until = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456LL);
    ASSERT_TRUE(storage.savePasswordLockInfo(account, until));
    // The time is kept as text in milliseconds, so its last three digits, 456, survive. The
    // account goes into the key unchanged, with its blank.
    EXPECT_EQ(store.getString(QStringLiteral("pwd_lock_until_138 0000")), QStringLiteral("1700000123456"));
    EXPECT_EQ(storage.getPasswordAttempts(account), 3);
    EXPECT_EQ(storage.getPasswordLockInfo(account), until);
    // Text that is no number reads as no lock, not as a lock at time zero.
    store.setString(QStringLiteral("pwd_lock_until_x"), QStringLiteral("soon"));
    EXPECT_FALSE(storage.getPasswordLockInfo(QStringLiteral("x")));
    // Clears the counter and the lock time together.
    storage.clearPasswordAttempts(account);
    EXPECT_EQ(storage.getPasswordAttempts(account), 0);
    EXPECT_FALSE(storage.getPasswordLockInfo(account));
}

// Follows one digest through the store and its mirror file. The steps build on each other: the
// sign-in, the record and the bare key left by one part are what the next part starts from.
TEST_F(UserStorageTest, LockDigestMirrorFileAndClearAll) {
    signIn(QStringLiteral("u1"));
    const QString record = lockRecord();
    EXPECT_FALSE(storage.setLockPasswordForUser(QString(), record));
    ASSERT_TRUE(storage.setLockPasswordForUser(QStringLiteral("u1"), record));
    const QString mirror = storage.lockPasswordFilePath(QStringLiteral("u1"));
    EXPECT_TRUE(mirror.endsWith(QStringLiteral("/.vr_lock_password_u1")));
    EXPECT_EQ(readFile(mirror), record);
    // The mirror file holds the digest outside the preference file, so group and others must not
    // be able to read it.
    EXPECT_EQ(QFileInfo(mirror).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_TRUE(storage.hasLockPassword());
    EXPECT_TRUE(storage.hasLockPasswordForUser(QStringLiteral("u1")));
    EXPECT_FALSE(storage.hasLockPasswordForUser(QString()));

    // Another window's snapshot lacks the key: the mirror file answers and
    // the digest is stored again.
    store.remove(QStringLiteral("lock_password_u1"));
    // This check looks at the store alone. Only getLockPasswordAsync() turns to the mirror file,
    // and by storing the digest again it makes the same check succeed afterwards.
    EXPECT_FALSE(storage.hasLockPassword());
    EXPECT_EQ(storage.getLockPasswordAsync(), record);
    EXPECT_TRUE(storage.hasLockPassword());

    // Only salted records are kept: a plain digest is refused, and a cut or
    // edited mirror file counts as no password (and is not copied back).
    EXPECT_FALSE(storage.setLockPasswordForUser(QStringLiteral("u1"), QString(64, QLatin1Char('a'))));
    // The refused call changed nothing: the earlier record is still the one returned.
    EXPECT_EQ(storage.getLockPasswordAsync(), record);
    // The samples are a hash cut by four characters, one with four added, a record whose iteration
    // count is lowered to 1, and a plain digest. Shape and count are therefore both checked.
    for (const QString& bad : QStringList{record.left(record.size() - 4), record + QStringLiteral("AAAA"),
                               QString(record).replace(QStringLiteral("$600000$"), QStringLiteral("$1$")),
                               QString(64, QLatin1Char('a'))}) {
        // The key has to go first, or the store would answer and the planted mirror file would not
        // be read.
        store.remove(QStringLiteral("lock_password_u1"));
        ASSERT_TRUE(writeFileAtomically(mirror, bad.toUtf8()));
        EXPECT_FALSE(storage.getLockPasswordAsync()) << bad.toStdString();
        EXPECT_FALSE(storage.hasLockPassword());
        // The same bad text is then put in the store itself, where it must be refused as well.
        store.setString(QStringLiteral("lock_password_u1"), bad);
        EXPECT_FALSE(storage.hasLockPassword()) << bad.toStdString();
    }
    // The loop leaves a bad value in both places, so the good record is written again for the
    // parts below.
    ASSERT_TRUE(storage.setLockPasswordForUser(QStringLiteral("u1"), record));

    // An id can never leave the folder through the mirror file's name.
    EXPECT_EQ(QFileInfo(storage.lockPasswordFilePath(QStringLiteral("../x/y"))).absolutePath(), dir.path());

    // clearAll keeps the digest unless told otherwise, and never the bare key.
    store.setString(QStringLiteral("lock_password"), QStringLiteral("bare"));
    ASSERT_TRUE(storage.clearAll());
    EXPECT_TRUE(storage.hasLockPasswordForUser(QStringLiteral("u1")));
    // The first clearAll() removed the login info. Signing in again tells the next call whose
    // digest and mirror file to delete.
    signIn(QStringLiteral("u1"));
    ASSERT_TRUE(storage.clearAll(false));
    EXPECT_FALSE(storage.hasLockPasswordForUser(QStringLiteral("u1")));
    EXPECT_FALSE(QFile::exists(mirror));
    EXPECT_TRUE(store.contains(QStringLiteral("lock_password")));
    EXPECT_FALSE(storage.getLoginInfo());

    // Signed out: the bare key and the default mirror file.
    ASSERT_TRUE(writeFileAtomically(storage.lockPasswordFilePath(QString()), "x"));
    // With no sign-in stored, removal works on the bare key and the file for the empty id. It does
    // not ask whether they hold a valid record: "bare" and "x" both go.
    EXPECT_TRUE(storage.removeLockPassword());
    EXPECT_FALSE(store.contains(QStringLiteral("lock_password")));
    EXPECT_FALSE(QFile::exists(storage.lockPasswordFilePath(QString())));
}

}  // namespace
