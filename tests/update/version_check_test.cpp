// The profile page's version check against the loopback server's version
// file, and the answers that server never gives.
#include "canned_server.h"
#include "platform/clock/clock.h"
#include "update_fixture.h"

using namespace velora;
using namespace velora::test;
using namespace std::chrono_literals;

namespace {

// Fills `out` when the check has finished and not before, so a test can start a check, move the
// clock and see whether it is still pending.
QCoro::Task<> checkInto(std::optional<CheckUpdateResult>* out) {
    auto check = AppUpdateUtil::checkForUpdates();
    const CheckUpdateResult answer = co_await check;
    *out = answer;
}

using VersionCheckTest = UpdateServerTest;

TEST_F(VersionCheckTest, OffersOnlyANewerVersion) {
    struct Case {
        QByteArray versionName;
        bool hasUpdate;
    };
    const Case cases[] = {
        {"1.3.0", true}, {"1.10", true},  {"1.2.0.1", true}, {"1.2.0", false},
        {"1.2", false},  {"1.1.9", false}, {"0.9.12", false}, {"1.3.x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionName.constData());
        ASSERT_TRUE(setVersionFile(versionFile(R"("versionName":")" + c.versionName +
                                               R"(","versionCode":130,"url":"https://example.com/d")")));
        const CheckUpdateResult result = run(AppUpdateUtil::checkForUpdates());
        EXPECT_EQ(result.hasUpdate, c.hasUpdate);
        // versionInfo is filled exactly when there is an update, so callers may rely on either
        // one.
        EXPECT_EQ(result.versionInfo.has_value(), c.hasUpdate);
    }
}

TEST_F(VersionCheckTest, ANewerVersionCarriesEveryField) {
    // Written out in full instead of through versionFile, because that helper always adds an
    // updateLog and this test needs it absent.
    ASSERT_TRUE(setVersionFile(R"({"forceUpdate":true,"promptCooldownHours":-3,)"
                               R"("android":{"versionName":"1.3.0","versionCode":130,"url":"https://example.com/d"}})"));
    const CheckUpdateResult result = run(AppUpdateUtil::checkForUpdates());
    ASSERT_TRUE(result.hasUpdate);
    ASSERT_TRUE(result.versionInfo.has_value());
    const VersionInfo& info = *result.versionInfo;
    EXPECT_EQ(info.versionName, QStringLiteral("1.3.0"));
    EXPECT_EQ(info.versionCode, 130);
    EXPECT_TRUE(info.forceUpdate);
    EXPECT_EQ(info.updateLog, QString());  // absent: empty
    EXPECT_EQ(info.url, QStringLiteral("https://example.com/d"));
    // A negative number of hours becomes no cool-down at all, not the default one.
    EXPECT_EQ(info.promptCooldown, 0min);
}

TEST_F(VersionCheckTest, MalformedDocumentsGiveNoUpdate) {
    // The two entries with a wrong type name 1.3.0, which would be offered if the bad value were
    // merely skipped. One bad value therefore has to void the whole document.
    const QByteArray documents[] = {
        // no platform entry
        R"({"forceUpdate":false,"ios":{"versionName":"9.0.0"}})",
        // a value of the wrong type, next to a newer version
        versionFile(R"("versionName":"1.3.0","versionCode":"130")"),
        versionFile(R"("versionName":"1.3.0")", R"("forceUpdate":"true",)"),
        // a version part that is not a number
        versionFile(R"("versionName":"2a.0.0","versionCode":200)"),
    };
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.constData());
        ASSERT_TRUE(setVersionFile(document));
        const CheckUpdateResult result = run(AppUpdateUtil::checkForUpdates());
        EXPECT_FALSE(result.hasUpdate);
        EXPECT_FALSE(result.versionInfo.has_value());
    }
}

TEST_F(VersionCheckTest, NoVersionFileGivesNoUpdate) {
    // The server answers 404 until a version file is set.
    EXPECT_EQ(http.get(server().contentUrl("/app/version.json")).status, 404);
    // A missing file is an ordinary "no update" for the caller, not an error it has to handle.
    EXPECT_FALSE(run(AppUpdateUtil::checkForUpdates()).hasUpdate);
}

// Serves answers chosen by the test, with any status, an empty body or no reply, in place of the
// server process. Just the installed version and the version file's address differ from the
// built-in configuration.
class VersionFileAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config = AppConfig::builtIn();
        config.appVersion = kInstalledVersion;
        config.versionFileUrl = canned.url(QStringLiteral("/app/version.json"));
        AppConfig::replace(config);
    }
    void TearDown() override { AppConfig::replace(AppConfig::builtIn()); }

    CannedServer canned;
    // Newer than the installed version, so a check that accepts this body reports an update. A
    // negative result then has to come from the status or the missing reply.
    const QByteArray newer = R"({"android":{"versionName":"1.3.0","versionCode":130,"url":"https://example.com/d"}})";
};

TEST_F(VersionFileAnswerTest, OnlyStatus200WithABodyCounts) {
    canned.set("/app/version.json", {200, newer});
    EXPECT_TRUE(run(AppUpdateUtil::checkForUpdates()).hasUpdate);
    // The body is the one just accepted, so the status alone makes the difference. Even 201, a
    // success code, is not taken.
    for (int status : {304, 500, 404, 201}) {
        SCOPED_TRACE(status);
        canned.set("/app/version.json", {status, newer});
        EXPECT_FALSE(run(AppUpdateUtil::checkForUpdates()).hasUpdate);
    }
    canned.set("/app/version.json", {200, ""});
    EXPECT_FALSE(run(AppUpdateUtil::checkForUpdates()).hasUpdate);
}

TEST_F(VersionFileAnswerTest, GivesUpAfterTenSecondsWithoutAnAnswer) {
    // In place before the check starts, so that its time limit runs on virtual time and the test
    // need not wait ten real seconds.
    ScopedVirtualClock clock;
    // The third value makes the server hold back its reply after reading the request.
    canned.set("/app/version.json", {200, newer, true});
    std::optional<CheckUpdateResult> result;
    auto task = checkInto(&result);
    // The request must have gone out first, otherwise the clock could move before the wait for the
    // reply began.
    ASSERT_TRUE(waitUntil([&] { return canned.requestCount() == 1; }));
    // The client restarts its wait when its network thread reports the request
    // sent, which can arrive after the server has read it: let that report in
    // before the virtual time runs.
    waitUntil([] { return false; }, 300);
    // One millisecond short of the limit: 9999 ms leaves the check pending, and the next 1 ms
    // makes 10000 and ends it.
    clock->advance(9999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value());
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->hasUpdate);
}

}  // namespace
