/*
 * Checks that PreferenceStore keeps typed values in one JSON file and that the file survives other
 * writers, damage and failed writes. A store works on a snapshot of the file: its own writes go to
 * disk at once, while changes by another store show only after reload(). For that reason most
 * tests open a second store on the same path to see what was really written. The file itself is
 * also read, damaged or listed directly through the fixture's helpers.
 */
#include "core/storage/atomic_file.h"
#include "core/storage/preference_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace velora;

namespace {

// The path lies in a "prefs" folder that does not exist at first, so the store has to create it on
// its first write.
class PreferenceStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("prefs/preferences.json")); }
    // A missing file and an empty one both read as empty bytes.
    QByteArray fileBytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the folder itself, because it runs before any store has written.
    void writeRaw(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(PreferenceStoreTest, EveryValueTypeSurvivesAFreshOpen) {
    {
        // The inner block ends this store before the next one opens the path, so the values read
        // below can only come from the file.
        PreferenceStore store(path());
        EXPECT_TRUE(store.setString(QStringLiteral("s"), QStringLiteral("文本 \"quoted\"")));
        EXPECT_TRUE(store.setBool(QStringLiteral("b"), true));
        // Too large for 32 bits, so a narrower integer anywhere on the way would change it.
        EXPECT_TRUE(store.setInt(QStringLiteral("i"), 1'700'000'000'123LL));
        EXPECT_TRUE(store.setDouble(QStringLiteral("d"), 1.25));
        EXPECT_TRUE(store.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString(), QStringLiteral("c")}));
        // Keys are opaque: a "/" has no group meaning.
        EXPECT_TRUE(store.setString(QStringLiteral("a/b"), QStringLiteral("slash")));
        EXPECT_TRUE(store.setString(QStringLiteral("a"), QStringLiteral("plain")));
    }
    PreferenceStore store(path());
    EXPECT_EQ(store.getString(QStringLiteral("s")), QStringLiteral("文本 \"quoted\""));
    EXPECT_EQ(store.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(store.getInt(QStringLiteral("i")), 1'700'000'000'123LL);
    EXPECT_EQ(store.getDouble(QStringLiteral("d")), 1.25);
    EXPECT_EQ(store.getStringList(QStringLiteral("l")), (QStringList{"a", "", "c"}));
    EXPECT_EQ(store.getString(QStringLiteral("a/b")), QStringLiteral("slash"));
    EXPECT_EQ(store.getString(QStringLiteral("a")), QStringLiteral("plain"));
    // Another type than the stored one reads as absent.
    EXPECT_FALSE(store.getString(QStringLiteral("b")));
    EXPECT_FALSE(store.getInt(QStringLiteral("d")));
    // A whole number no qint64 holds is no integer either.
    for (const double huge : {1e300, -1e19, 9.3e18}) {
        // The largest qint64 is about 9.22e18, so 9.3e18 lies just above the range and -1e19 below
        // it. Converting such a double to an integer is undefined in C++, so the range has to be
        // checked before the conversion.
        EXPECT_TRUE(store.setDouble(QStringLiteral("huge"), huge));
        EXPECT_FALSE(store.getInt(QStringLiteral("huge"))) << huge;
    }
    EXPECT_FALSE(store.getBool(QStringLiteral("missing")));

    EXPECT_TRUE(store.remove(QStringLiteral("s")));
    EXPECT_FALSE(store.contains(QStringLiteral("s")));
    // A fresh store shows that the removal reached the file and not just the first store's memory.
    EXPECT_FALSE(PreferenceStore(path()).contains(QStringLiteral("s")));
}

TEST_F(PreferenceStoreTest, FileIsOwnerOnlyAndNoTemporaryFileRemains) {
    PreferenceStore store(path());
    ASSERT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("v")));
    // The second write replaces an existing file, which has to keep the permissions tight and
    // leave nothing behind, just as creating it does.
    ASSERT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("w")));
    // The mask keeps the read, write and execute bits of owner, current user, group and others. Qt
    // reports the owner's rights a second time as those of the current user, hence four expected
    // flags for plain read and write.
    EXPECT_EQ(QFileInfo(path()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QStringList entries = QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(entries, QStringList{QStringLiteral("preferences.json")});
}

TEST_F(PreferenceStoreTest, ReloadSeesAnotherWritersChangeAndWritesKeepTheirKeys) {
    PreferenceStore first(path());
    PreferenceStore second(path());
    // Both snapshots have to be taken before either store writes, or the first store would already
    // know the other's key.
    first.open();
    second.open();
    ASSERT_TRUE(second.setString(QStringLiteral("theirs"), QStringLiteral("x")));
    EXPECT_FALSE(first.contains(QStringLiteral("theirs")));  // snapshot until reload
    // This store does not know "theirs" yet. Its write must merge into the file's present content,
    // as writing out the snapshot would lose the other key.
    ASSERT_TRUE(first.setString(QStringLiteral("mine"), QStringLiteral("y")));
    first.reload();
    EXPECT_EQ(first.getString(QStringLiteral("theirs")), QStringLiteral("x"));
    second.reload();
    EXPECT_EQ(second.getString(QStringLiteral("mine")), QStringLiteral("y"));
}

// The four samples are JSON cut off in the middle, valid JSON that is not an object, an empty
// file, and bytes that are not UTF-8.
TEST_F(PreferenceStoreTest, DamagedFileStartsEmptyAndIsReplacedByTheNextWrite) {
    for (const QByteArray& damaged : {QByteArray(R"({"a":"one","b":)"), QByteArray("[1,2]"), QByteArray(""),
                                      QByteArray("\xff\xfe garbage")}) {
        SCOPED_TRACE(damaged.toStdString());
        writeRaw(damaged);
        PreferenceStore store(path());
        EXPECT_TRUE(store.keys().isEmpty());
        ASSERT_TRUE(store.setBool(QStringLiteral("ok"), true));
        PreferenceStore again(path());
        EXPECT_EQ(again.getBool(QStringLiteral("ok")), true);
    }
}

// A file-size limit makes the write fail half way, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write call return an error
        // that the store can handle.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the handler comes back, so the default action is never active
        // together with the low limit.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(PreferenceStoreTest, FailedWriteLeavesThePreviousFileWhole) {
    PreferenceStore store(path());
    ASSERT_TRUE(store.setString(QStringLiteral("keep"), QStringLiteral("old value")));
    const QByteArray before = fileBytes();
    {
        // Leaves room for the old content and 16 bytes more, so a write of over 4096 bytes gets
        // started and then fails part way.
        FileSizeLimit limit(static_cast<rlim_t>(before.size() + 16));
        EXPECT_FALSE(store.setString(QStringLiteral("big"), QString(4096, QLatin1Char('x'))));
        EXPECT_FALSE(writeFileAtomically(path(), QByteArray(4096, 'y')));
    }
    EXPECT_EQ(fileBytes(), before);
    // The failed value must not stay in memory either, or the snapshot would differ from the file.
    EXPECT_FALSE(store.contains(QStringLiteral("big")));
    EXPECT_EQ(PreferenceStore(path()).getString(QStringLiteral("keep")), QStringLiteral("old value"));
    const QStringList entries = QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(entries, QStringList{QStringLiteral("preferences.json")});
}

}  // namespace
