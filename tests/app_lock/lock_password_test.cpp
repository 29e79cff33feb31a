#include "lock_fixture.h"

#include "app/lock/lock_password_hash.h"
#include "core/storage/atomic_file.h"
#include "shared/utils/encrypt_util.h"
#include "test_util.h"

#include <QFileInfo>

#include <QStringList>

namespace velora::test {
namespace {

TEST(LockPasswordHash, SaltedRecordsVerifyOnlyTheirPassword) {
    const QString record = LockPasswordHash::create(QStringLiteral(" abcd "));
    ASSERT_TRUE(LockPasswordHash::isWellFormed(record)) << record.toStdString();
    EXPECT_TRUE(record.startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
    EXPECT_FALSE(record.contains(QStringLiteral("abcd")));

    // Leading and trailing spaces never matter; anything else does.
    EXPECT_TRUE(LockPasswordHash::verify(QStringLiteral("abcd"), record));
    EXPECT_TRUE(LockPasswordHash::verify(QStringLiteral("  abcd"), record));
    EXPECT_FALSE(LockPasswordHash::verify(QStringLiteral("abce"), record));
    EXPECT_FALSE(LockPasswordHash::verify(QStringLiteral("ab cd"), record));

    // A fresh salt each time: the same password never gives the same record.
    EXPECT_NE(LockPasswordHash::create(QStringLiteral("abcd")), record);
}

TEST(LockPasswordHash, MalformedRecordsMatchNothing) {
    const QString good = LockPasswordHash::create(QStringLiteral("abcd"));
    const QStringList parts = good.split(QLatin1Char('$'));
    QString flipped = parts[3];
    flipped[0] = flipped[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const QStringList bad{
        QString(),
        EncryptUtil::sha256(QStringLiteral("abcd")),  // a plain digest of the password
        good.left(good.size() - 4),                   // cut short
        QStringList{parts[0], parts[1], parts[2], flipped}.join(QLatin1Char('$')),
        QStringList{QStringLiteral("pbkdf2-sha1"), parts[1], parts[2], parts[3]}.join(QLatin1Char('$')),
        QStringList{parts[0], QStringLiteral("1"), parts[2], parts[3]}.join(QLatin1Char('$')),
        QStringList{parts[0], QStringLiteral("2147483647"), parts[2], parts[3]}.join(QLatin1Char('$')),
        QStringList{parts[0], parts[1], QStringLiteral("!!"), parts[3]}.join(QLatin1Char('$')),
    };
    for (const QString& record : bad)
        EXPECT_FALSE(LockPasswordHash::verify(QStringLiteral("abcd"), record)) << record.toStdString();
    // Only the flipped hash is still well-formed (and simply wrong).
    EXPECT_TRUE(LockPasswordHash::isWellFormed(bad[3]));
}

using StoredLockPassword = SignedInFixture;

TEST_F(StoredLockPassword, RoundTripThroughStoreAndMirrorFile) {
    UserStorage& storage = UserStorage::instance();
    // Nothing stored, or an old plain digest: no password, so nothing locks.
    EXPECT_FALSE(storage.hasLockPassword());
    EXPECT_FALSE(storage.setLockPasswordForUser(kUser, EncryptUtil::sha256(QStringLiteral("abcd"))));
    EXPECT_FALSE(storage.hasLockPassword());

    storePassword(QStringLiteral("abcd"));
    EXPECT_TRUE(storage.hasLockPassword());
    const QString mirror = storage.lockPasswordFilePath(kUser);
    EXPECT_EQ(QFileInfo(mirror).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // Read back and checked off the UI thread.
    const QString record = storage.getLockPasswordAsync().value_or(QString());
    EXPECT_TRUE(test::run(LockPasswordHash::verifyAsync(QStringLiteral("abcd"), record)));
    EXPECT_FALSE(test::run(LockPasswordHash::verifyAsync(QStringLiteral("abcde"), record)));

    // A mirror file edited to another well-formed hash matches nothing; a cut
    // one counts as no password.
    QString tampered = record;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B')
                                                                                        : QLatin1Char('A');
    for (const auto& [content, readable] : {std::pair{tampered, true}, {record.left(40), false}}) {
        ASSERT_TRUE(storage.removeLockPasswordForUser(kUser));
        ASSERT_TRUE(writeFileAtomically(mirror, content.toUtf8()));
        const std::optional<QString> read = storage.getLockPasswordAsync();
        EXPECT_EQ(read.has_value(), readable);
        EXPECT_FALSE(LockPasswordHash::verify(QStringLiteral("abcd"), read.value_or(QString())));
    }
}

}  // namespace
}  // namespace velora::test
