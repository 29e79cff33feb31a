/*
 * Tests that a burst of expired-session replies leads to one run of the sign-out steps. A static
 * guard in DioRequest is set by the first call and holds back the rest until the handler finishes.
 * The handler runs the coroutine steps supplied by the fixture, which log their names so the order
 * can be compared.
 */
#include "app/root/session_expiry_handler.h"
#include "core/network/dio_request.h"
#include "platform/windows/ui_turn.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace velora;

namespace {

// Records the steps; the notice stays open until close() is called.
class ExpiryFixture : public ::testing::Test {
protected:
    void SetUp() override { DioRequest::resetUnauthorizedState(); }
    // Callback and guard are static and outlast a test, while the installed handler is local to
    // the test body and already gone here.
    void TearDown() override {
        DioRequest::setOnUnauthorized(nullptr);
        DioRequest::resetUnauthorizedState();
    }

    SessionExpirySteps steps() {
        SessionExpirySteps s;
        s.context = [this] { return hasContext ? &context : nullptr; };
        s.showNotice = [this](QWidget*) { return notice(); };
        s.prepareForAuth = [this] { return record(QStringLiteral("prepare")); };
        s.logout = [this] { return record(QStringLiteral("logout")); };
        s.goToLogin = [this] { calls << QStringLiteral("login"); };
        s.restoreAfterAuth = [this] { return record(QStringLiteral("restore")); };
        return s;
    }
    // Counts and logs before its first suspension, then checks the flag once per UI turn.
    QCoro::Task<> notice() {
        ++notices;
        calls << QStringLiteral("notice");
        while (!closed) co_await nextUiTurn();
        // Reset so that a second notice waits for its own closeNotice().
        closed = false;
    }
    QCoro::Task<> record(QString step) {
        calls << step;
        co_return;
    }
    void closeNotice() { closed = true; }

    QWidget context;
    bool hasContext = true;
    int notices = 0;
    QStringList calls;
    bool closed = false;
};

TEST_F(ExpiryFixture, ManyExpiryEnvelopesShowOneNoticeUntilHandled) {
    SessionExpiryHandler handler(steps());
    handler.install();

    for (int i = 0; i < 5; ++i) DioRequest::handleUnauthorized();  // five envelopes with code 40001
    EXPECT_EQ(handler.runs(), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(DioRequest::isHandlingUnauthorized());

    closeNotice();
    ASSERT_TRUE(test::waitUntil([] { return !DioRequest::isHandlingUnauthorized(); }));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("notice"), QStringLiteral("prepare"), QStringLiteral("logout"),
                                  QStringLiteral("login"), QStringLiteral("restore")}));

    // Handled: the next expiry is reported again.
    DioRequest::handleUnauthorized();
    EXPECT_EQ(handler.runs(), 2);
    EXPECT_EQ(notices, 2);
    // The second run is finished too, so no coroutine is left using the handler or fixture after
    // the test.
    closeNotice();
    ASSERT_TRUE(test::waitUntil([] { return !DioRequest::isHandlingUnauthorized(); }));
}

TEST_F(ExpiryFixture, WithoutNavigatorContextNothingRunsButTheGuardIsCleared) {
    hasContext = false;
    SessionExpiryHandler handler(steps());
    handler.install();
    DioRequest::handleUnauthorized();
    ASSERT_TRUE(test::waitUntil([] { return !DioRequest::isHandlingUnauthorized(); }));
    EXPECT_TRUE(calls.isEmpty());
    DioRequest::handleUnauthorized();
    // A run is counted even when no step is called; reaching 2 shows the guard was cleared in
    // between.
    EXPECT_EQ(handler.runs(), 2);
}

}  // namespace
