/*
 * Checks two parts of sign-in that depend on time, using a virtual clock: the account lock after
 * repeated wrong passwords and the countdown after an SMS code. The lock tests share a fixture
 * whose form keeps attempts and lock ends in the user store, and they compare the store as well as
 * the form's state. The countdown tests use SmsCountdown directly, with a callback that records
 * the seconds it reports. Both parts work from an end time, so moving the clock is enough to
 * change what is left.
 */
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/login_provider.h"
#include "features/auth/presentation/providers/sms_countdown.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <vector>

namespace velora {
namespace {

// The process's store, emptied around each test, and virtual time.
class LoginLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UserStorage::instance().isInitialized()) UserStorage::instance().init();
        UserStorage::instance().clearAll(false);
        for (const QString& a : {account, QStringLiteral("Alice"), QStringLiteral("al")})
            UserStorage::instance().clearPasswordAttempts(a);  // sign-in keys outlive clearAll
        // The form gets the same store that the tests read and write, so a lock saved by a test is
        // one the form can see.
        form = std::make_unique<LoginNotifier>(AccountFormDeps{.storage = &UserStorage::instance()});
        form->switchLoginType(LoginType::password);
    }
    // Ends the form while the virtual clock is still in place, as the clock member lives until the
    // fixture is destroyed.
    void TearDown() override { form.reset(); }
    UserStorage& storage() { return UserStorage::instance(); }
    QString passwordError() const { return form->state().passwordError.value_or(QStringLiteral("<none>")); }

    ScopedVirtualClock clock;
    std::unique_ptr<LoginNotifier> form;
    const QString account = QStringLiteral("alice");
};

TEST_F(LoginLockTest, FifthWrongPasswordLocksForFiveMinutes) {
    // Five tries in all: after the first failure 4 are left, after the fourth 1.
    const std::vector<QString> expected{
        QStringLiteral("密码错误，还剩4次尝试机会"), QStringLiteral("密码错误，还剩3次尝试机会"),
        QStringLiteral("密码错误，还剩2次尝试机会"), QStringLiteral("密码错误，还剩1次尝试机会"),
    };
    for (const QString& text : expected) {
        // The blanks around the text do not keep it from being recognised, and the form shows its
        // own count instead of the server's words.
        form->handlePasswordLoginFailure(account, QStringLiteral(" 账号或密码错误 "));
        EXPECT_EQ(passwordError(), text);
        EXPECT_FALSE(form->state().isAccountLocked);
    }
    // Four failures are counted but save no lock end yet.
    EXPECT_FALSE(storage().getPasswordLockInfo(account));

    // Another wording of the same error adds to the same count and makes it five.
    form->handlePasswordLoginFailure(account, QStringLiteral("用户名或密码不正确"));
    EXPECT_EQ(passwordError(), QStringLiteral("密码错误次数过多，账号已锁定5分钟"));
    EXPECT_TRUE(form->state().isAccountLocked);
    EXPECT_EQ(form->state().remainingMinutes, 5);
    EXPECT_EQ(storage().getPasswordAttempts(account), 5);
    const auto until = storage().getPasswordLockInfo(account);
    ASSERT_TRUE(until);
    // Five minutes are 300'000 ms. The comparison can be exact because virtual time moves only
    // when the test moves it.
    EXPECT_EQ(until->toMSecsSinceEpoch(), clock->nowMs() + 300'000);

    // Locked: a complete password form is still refused, silently.
    EXPECT_FALSE(form->validateInputs(account, QString(), QStringLiteral("pw")));
    // The lock message set by the fifth failure is gone: validation cleared it and put nothing in
    // its place.
    EXPECT_FALSE(form->state().passwordError);
}

TEST_F(LoginLockTest, TypedAccountShowsTheMinutesLeftRoundedUp) {
    storage().savePasswordLockInfo(account, QDateTime::fromMSecsSinceEpoch(clock->nowMs() + 270'000));  // 4 min 30 s
    form->onAccountChanged(account);
    EXPECT_TRUE(form->state().isAccountLocked);
    // 270'000 ms are 4.5 minutes, shown as 5, so the user is not told to come back too early.
    EXPECT_EQ(form->state().remainingMinutes, 5);
    EXPECT_EQ(passwordError(), QStringLiteral("账号已锁定，请5分钟后再试"));

    // Another text is another account; the store keys are per typed text.
    form->onAccountChanged(QStringLiteral("Alice"));
    EXPECT_FALSE(form->state().isAccountLocked);
    EXPECT_FALSE(form->state().passwordError);

    clock->advance(std::chrono::milliseconds(270'000));  // the end is reached: no lock any more
    form->onAccountChanged(account);
    EXPECT_FALSE(form->state().isAccountLocked);

    // Short texts and unreadable lock ends are no lock.
    storage().savePasswordLockInfo(QStringLiteral("al"), QDateTime::fromMSecsSinceEpoch(clock->nowMs() + 60'000));
    // This lock still has a minute to run, so it is the two-character length that keeps it from
    // being applied.
    form->onAccountChanged(QStringLiteral("al"));
    EXPECT_FALSE(form->state().isAccountLocked);
}

TEST_F(LoginLockTest, CountSurvivesAnExpiredLockUntilASuccessfulSignIn) {
    // Five attempts with no lock end stand for a lock that has run out. Its expiry does not reset
    // the count, so a single further wrong password makes six and locks again at once.
    storage().savePasswordAttempts(account, 5);
    form->handlePasswordError(account);
    EXPECT_TRUE(form->state().isAccountLocked);
    EXPECT_EQ(storage().getPasswordAttempts(account), 6);

    storage().clearPasswordAttempts(account);  // what the sign-in page does after success
    form->onAccountChanged(account);
    // Counting starts over after the clear, so this is failure one and leaves four tries.
    form->handlePasswordError(account);
    EXPECT_EQ(passwordError(), QStringLiteral("密码错误，还剩4次尝试机会"));
}

TEST_F(LoginLockTest, OtherMessagesGoUnderThePasswordFieldAsTheyAre) {
    form->handlePasswordLoginFailure(account, QStringLiteral("  账号已被禁用 "));
    EXPECT_EQ(passwordError(), QStringLiteral("账号已被禁用"));
    // Trimming leaves nothing to show, so the form uses its own text.
    form->handlePasswordLoginFailure(account, QStringLiteral("   "));
    EXPECT_EQ(passwordError(), QStringLiteral("登录失败，请重试"));
    // Neither message was a credential error, so neither cost an attempt.
    EXPECT_EQ(storage().getPasswordAttempts(account), 0);
}

TEST(SmsCountdownTest, TicksFromTheEndTimeAndStopsAtZero) {
    ScopedVirtualClock clock;
    QObject owner;
    std::vector<int> shown;
    SmsCountdown countdown(&owner, [&](int s) { shown.push_back(s); });
    countdown.start();
    // Starting reports 60 at once, before any timer has fired.
    ASSERT_EQ(shown, std::vector<int>{60});

    clock->advance(std::chrono::milliseconds(500));  // 59.5 s left, no tick yet
    // 59.5 seconds round up, so a sync in the middle of a second does not make the display jump
    // ahead.
    countdown.sync();
    EXPECT_EQ(shown.back(), 60);
    clock->advance(std::chrono::milliseconds(59'100));  // 0.4 s left
    // Rounding up keeps 1 on display until the end, so 0 appears only when the time is really
    // over.
    EXPECT_EQ(shown.back(), 1);
    EXPECT_TRUE(countdown.isRunning());
    clock->advance(std::chrono::milliseconds(400));
    EXPECT_EQ(shown.back(), 0);
    EXPECT_FALSE(countdown.isRunning());
    // Reaching zero also has to end the ticking; a timer left behind would keep firing for
    // nothing.
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST(SmsCountdownTest, ResumeAfterSleepRecomputesFromTheEndTime) {
    ScopedVirtualClock clock;
    QObject owner;
    int shown = -1;
    SmsCountdown countdown(&owner, [&](int s) { shown = s; });
    countdown.start();
    // The machine slept: time jumped, no timer fired.
    clock->setNow(clock->nowMs() + 42'300);
    countdown.sync();
    // 60'000 less 42'300 leaves 17'700 ms, which rounds up to 18. Counting ticks instead would
    // still show 60.
    EXPECT_EQ(shown, 18);
    clock->setNow(clock->nowMs() + 120'000);
    // The end is long past, so sync itself reports 0 and stops the countdown without waiting for a
    // tick.
    countdown.sync();
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(countdown.isRunning());

    // A restart replaces the running countdown; reset forgets it silently.
    countdown.start();
    countdown.start();
    // Two pending timers here would mean that the first countdown was still ticking beside the
    // second.
    EXPECT_EQ(clock->pendingTimers(), 1);
    countdown.reset();
    EXPECT_EQ(clock->pendingTimers(), 0);
}

}  // namespace
}  // namespace velora
