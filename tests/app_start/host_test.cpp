/*
 * Tests which of several starts becomes the running client, how badge requests are validated and
 * when an activation leads to an update check. The single-instance cases share a temporary socket
 * folder, so what claim() returns depends on the data path, the files already beside the socket
 * and which instances are still alive. The badge cases pass parsed JSON to a static handler and
 * catch the count in a callback. The delegate case advances a virtual clock by hand, so six hours
 * pass without waiting.
 */
#include "host/app_delegate.h"
#include "host/badge_channel.h"
#include "host/single_instance.h"
#include "platform/clock/clock.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace velora;

namespace {

TEST(SingleInstance, SecondStartActivatesTheFirstAndSeparateDataDirsRunSideBySide) {
    QTemporaryDir sockets;
    // Declared before the instances, so the counter that the handler refers to outlives them.
    int activations = 0;
    SingleInstance first(QStringLiteral("/home/u/.local/share/Velora"), sockets.path());
    first.setActivationHandler([&activations] { ++activations; });
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);

    // The same directory spelled with a trailing slash must count as the same data directory, or
    // two clients would run on it.
    SingleInstance second(QStringLiteral("/home/u/.local/share/Velora/"), sockets.path());
    EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);
    // Waited for rather than read at once: the handler need not have run by the time claim()
    // returns.
    ASSERT_TRUE(test::waitUntil([&activations] { return activations == 1; }));

    // Another data path in the same socket folder claims a socket of its own, so it is primary and
    // the first client's count stays at 1.
    SingleInstance other(QStringLiteral("/home/u/second-client/data/Velora"), sockets.path());
    EXPECT_EQ(other.claim(), SingleInstance::Role::Primary);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, SocketLeftByAnEndedClientIsTakenOver) {
    QTemporaryDir sockets;
    // Built before the leftover exists because it supplies the socket path; nothing is claimed
    // until claim() runs.
    SingleInstance probe(QStringLiteral("/data"), sockets.path());
    QFile stale(probe.socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));  // a leftover path nobody listens on
    stale.close();
    EXPECT_EQ(probe.claim(), SingleInstance::Role::Primary);
}

// A start that finds another start deciding waits for it, then decides itself;
// the lock file left behind holds nothing back.
TEST(SingleInstance, StartWaitsWhileAnotherStartDecides) {
    QTemporaryDir sockets;
    SingleInstance waiting(QStringLiteral("/data"), sockets.path());
    // A flock belongs to the open file description, so this separate open can block claim() even
    // though both are in one process.
    const int held = ::open(QFile::encodeName(waiting.socketPath() + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Closing the only descriptor drops the lock. It takes a second thread because claim() blocks
    // this one meanwhile.
    std::thread other([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(held);
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(waiting.claim(), SingleInstance::Role::Primary);
    // Below the 300 ms sleep on purpose: the thread may start sleeping before the timer starts, so
    // the measured wait can be a little shorter.
    EXPECT_GE(timer.elapsed(), 250);
    other.join();

    // Not the five seconds a start waits for a held lock.
    SingleInstance later(QStringLiteral("/data"), sockets.path());
    timer.restart();
    // The earlier instance is still alive and primary, so the same path gives Secondary. The limit
    // of 4000 ms lies under the five-second wait, so a delay caused by the leftover lock file
    // would show.
    EXPECT_EQ(later.claim(), SingleInstance::Role::Secondary);
    EXPECT_LT(timer.elapsed(), 4000);
}

// Without a usable runtime directory the socket must not land in the shared,
// world-writable temporary folder, where another user could hold its name.
TEST(SingleInstance, NoRuntimeDirectoryKeepsTheSocketOutOfTheSharedTempFolder) {
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // QTemporaryDir makes a private folder; mode 01777, world-writable with the sticky bit, makes
    // it resemble the shared one.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    // Both the variable and the default runtime folder are unusable (plain files).
    const QString notADir = shared.filePath(QStringLiteral("not-a-dir"));
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    for (const QString& path : {notADir, shared.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(me->pw_name))}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(notADir));
    qputenv("TMPDIR", QFile::encodeName(shared.path()));

    // No folder is passed, so the instance picks one from the environment, which must already be
    // changed here.
    const SingleInstance instance(QStringLiteral("/home/u/.local/share/Velora"));
    const QString folder = QFileInfo(instance.socketPath()).absolutePath();

    // Restored before the checks below, because a failing ASSERT leaves the test at once and later
    // tests would inherit the changed variables.
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTmp);
    EXPECT_NE(QDir::cleanPath(folder), QDir::cleanPath(shared.path()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
    EXPECT_EQ(st.st_uid, ::getuid());
    // The mask keeps the group and other bits: 0700 gives 0, while 0755 would give 0055 and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u) << folder.toStdString();
}

struct BadgeCase {
    const char* arguments;  // JSON, or "" for none
    bool ok;
    const char* message;
    qint64 badge;  // applied count, -1 when untouched
};

// Negative counts become 0 and fractions are cut off, so 2.9 gives 2. A count that is present but
// not a number is invalid, even the string "5" or null; arguments that are no object, or lack the
// key, are missing.
TEST(BadgeChannel, CountRules) {
    const BadgeCase cases[] = {
        {R"({"count":7})", true, "", 7},        {R"({"count":120})", true, "", 120},
        {R"({"count":0})", true, "", 0},        {R"({"count":-3})", true, "", 0},
        {R"({"count":2.9})", true, "", 2},      {R"({"count":"5"})", false, "Invalid count", -1},
        {R"({"count":null})", false, "Invalid count", -1}, {"", false, "Missing count", -1},
        {"5", false, "Missing count", -1},      {"{}", false, "Missing count", -1},
        {R"({"n":5})", false, "Missing count", -1},
    };
    for (const BadgeCase& c : cases) {
        // No accepted request yields -1, since even -3 is applied as 0, so this value proves the
        // callback did not run.
        qint64 applied = -1;
        const QString text = QString::fromUtf8(c.arguments);
        // The text is wrapped in brackets because a JSON document is parsed from an array or
        // object: 5 becomes [5], and element 0 is the bare number.
        const QJsonValue args = text.isEmpty() ? QJsonValue() : QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
        const MethodReply reply =
            BadgeChannel::handle(MethodCall{QStringLiteral("setBadgeCount"), args}, [&applied](qint64 n) { applied = n; });
        EXPECT_EQ(reply.ok(), c.ok) << c.arguments;
        if (!c.ok) {
            EXPECT_EQ(reply.error().code, QStringLiteral("INVALID_ARGS"));
            EXPECT_EQ(reply.error().message, QString::fromUtf8(c.message)) << c.arguments;
        } else {
            EXPECT_EQ(reply.value(), QJsonValue(true));
        }
        // Gives a callback posted to the event loop the chance to run before the count is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(applied, c.badge) << c.arguments;
    }
    EXPECT_TRUE(BadgeChannel::handle(MethodCall{QStringLiteral("clearBadge"), {}}, {}).isNotImplemented());
}

// Counts background checks and reports automatic checks as off, so a counted check comes from the
// delegate's own timing.
class CountingUpdater : public UpdateDriver {
public:
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override { ++background; }
    bool automaticallyChecksForUpdates() const override { return false; }
    int background = 0;
};

TEST(AppDelegate, ActivationChecksOnlySixHoursAfterTheLastCheck) {
    ScopedVirtualClock clock;
    auto updater = std::make_shared<CountingUpdater>();
    AppDelegate delegate(updater);
    delegate.applicationDidFinishLaunching();
    delegate.handleAppDidBecomeActive();  // right after the launch
    // One second short of six hours, which is 21,600,000 ms. The launch counts as the last check,
    // and this early activation must not move that time, or the extra second below would not be
    // enough.
    clock->advance(std::chrono::milliseconds(21'599'000));
    delegate.handleAppDidBecomeActive();
    EXPECT_EQ(updater->background, 0);  // automatic checks off: still checked below
    clock->advance(std::chrono::milliseconds(1'000));
    delegate.handleAppDidBecomeActive();
    EXPECT_EQ(updater->background, 1);
    EXPECT_EQ(delegate.lastUpdateCheckMs(), clock->nowMs());

    // With no updater there is nothing to call, yet the check time still moves forward.
    AppDelegate noUpdater(std::shared_ptr<UpdateDriver>{});
    noUpdater.applicationDidFinishLaunching();
    clock->advance(std::chrono::milliseconds(AppDelegate::kUpdateCheckMinIntervalMs));
    noUpdater.handleAppDidBecomeActive();
    EXPECT_EQ(noUpdater.lastUpdateCheckMs(), clock->nowMs());
}

}  // namespace
