/*
 * Checks NotificationUtil against fakes of the desktop facilities, with a virtual clock for the
 * throttle and the flashing. A notification passes through the banner, the unread list with its
 * tool-tip, the sound and the flashing tray icon, and the tests look at what each fake recorded.
 * Clicks come in two ways: through the handler the notification facility holds, which restores the
 * window, and through onNotificationClick, which does not. The service is static, so the order is
 * reset, set the ports, initialise. Table tests repeat that cycle with new fakes for each case.
 */
#include "notify_fakes.h"

#include "platform/clock/clock.h"
#include "platform/router/location.h"
#include "shared/notifications/notification_payload.h"
#include "shared/notifications/notification_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

using test::FakePorts;
using std::chrono::milliseconds;

class NotificationUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        NotificationUtil::resetForTest();
        // The ports must be in place before initialize(), which calls the notification facility
        // through them.
        NotificationUtil::setPorts(fakes.ports());
        ASSERT_TRUE(test::run(NotificationUtil::initialize()));
    }
    void TearDown() override { NotificationUtil::resetForTest(); }

    // Runs the call to its end, so the checks that follow see its finished effects.
    void notify(const QString& title, const QString& body, const QString& payload = QStringLiteral("c2c_u1"),
                bool banner = true) {
        test::run(NotificationUtil::showNotification(title, body, payload, banner));
    }
    void click(const QString& payload) {
        // The handler must have been installed by the service. A failed ASSERT leaves this helper
        // but not the test that called it.
        ASSERT_TRUE(fakes.notifications->click);
        fakes.notifications->click(payload);
    }

    ScopedVirtualClock clock;  // declared first: outlives the service's timers
    // A table test that assigns a new FakePorts must call SetUp() again, or the service would keep
    // the ports of the old one.
    FakePorts fakes;
};

// ---- banners, the list and the sound -------------------------------------

TEST_F(NotificationUtilTest, BannerThrottleLetsOnePassPer300Ms) {
    struct Case {
        qint64 gapMs;
        int banners;
    };
    // The limit is inclusive: after 299 ms the second banner is dropped, after 300 ms it is
    // posted.
    for (const Case c : {Case{100, 1}, Case{299, 1}, Case{300, 2}}) {
        SCOPED_TRACE(c.gapMs);
        // Clears the service before its fakes are replaced; this also forgets when the last banner
        // was shown, so every case starts with a banner that passes.
        TearDown();
        fakes = FakePorts();
        SetUp();
        notify(QStringLiteral("张三"), QStringLiteral("第一条"));
        clock->advance(milliseconds(c.gapMs));
        notify(QStringLiteral("李四"), QStringLiteral("第二条"));

        EXPECT_EQ(fakes.notifications->posted.size(), c.banners);
        // Both enter the list and both ask for the sound, banner or not.
        EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 2);
        EXPECT_EQ(fakes.sound->plays, 2);
        // The tool-tip names the newest entry even in the cases where its banner was dropped.
        EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("2条新消息 - 李四: 第二条"));
    }
}

TEST_F(NotificationUtilTest, EachBannerFirstWithdrawsTheStandingOneAndIsNumberedInEpochSeconds) {
    notify(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("c2c_a"));
    // The smallest gap that gets past the throttle, and still within the same second for the ids
    // below.
    clock->advance(milliseconds(300));
    notify(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("group_b"));

    // The first banner is preceded by a cancel as well, although nothing stands yet.
    EXPECT_EQ(fakes.notifications->log,
              (QStringList{QStringLiteral("cancel"), QStringLiteral("show"), QStringLiteral("cancel"),
                           QStringLiteral("show")}));
    ASSERT_EQ(fakes.notifications->posted.size(), 2);
    // Two banners within one second share their id.
    EXPECT_EQ(fakes.notifications->posted[0].id, 1'700'000'000);
    EXPECT_EQ(fakes.notifications->posted[1].id, 1'700'000'000);
    EXPECT_EQ(fakes.notifications->posted[1].title, QStringLiteral("B"));
    EXPECT_EQ(fakes.notifications->posted[1].body, QStringLiteral("2"));
    EXPECT_EQ(fakes.notifications->posted[1].payload, QStringLiteral("group_b"));
}

TEST_F(NotificationUtilTest, WithoutBannerNothingIsPostedButListAndSoundStillFollow) {
    fakes.window->focused = true;
    notify(QStringLiteral("群聊"), QStringLiteral("在吗"), QStringLiteral("group_1"), false);

    EXPECT_TRUE(fakes.notifications->log.isEmpty());
    EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("群聊: 在吗"));
    EXPECT_EQ(fakes.sound->plays, 1);
    EXPECT_FALSE(NotificationUtil::isFlashing());
    // A skipped banner does not hold back the next one.
    notify(QStringLiteral("群聊"), QStringLiteral("人呢"), QStringLiteral("group_1"));
    // The clock has not moved since the call without a banner, so had that call counted for the
    // throttle, this would be 0.
    EXPECT_EQ(fakes.notifications->posted.size(), 1);
}

TEST_F(NotificationUtilTest, SoundNeedsTheSettingAndNoMediaPreview) {
    struct Case {
        bool enabled;
        bool preview;
        int plays;
    };
    for (const Case c : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 0}, Case{false, true, 0}}) {
        SCOPED_TRACE(testing::Message() << "enabled=" << c.enabled << " preview=" << c.preview);
        TearDown();
        fakes = FakePorts();
        SetUp();
        // Set after the initialisation, so the setting has to be read when a notification arrives
        // and not kept from the start.
        fakes.preferences->soundEnabled = c.enabled;
        fakes.window->mediaPreviewOpen = c.preview;
        notify(QStringLiteral("T"), QStringLiteral("B"));
        EXPECT_EQ(fakes.sound->plays, c.plays);
        // Neither the setting nor an open preview affects the banner or the tool-tip; they hold
        // back the sound alone.
        EXPECT_EQ(fakes.notifications->posted.size(), 1);
        EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("T: B"));
    }
}

TEST_F(NotificationUtilTest, BeforeInitialisationNothingHappens) {
    // SetUp() has already initialised the service, so it is reset and given its ports again, this
    // time without initialize().
    NotificationUtil::resetForTest();
    NotificationUtil::setPorts(fakes.ports());
    notify(QStringLiteral("T"), QStringLiteral("B"));
    EXPECT_TRUE(fakes.notifications->log.isEmpty());
    // These fakes also served the initialisation in SetUp(), so an empty record shows that it
    // writes no tool-tip either.
    EXPECT_TRUE(fakes.tray->toolTips.isEmpty());
    EXPECT_EQ(fakes.sound->plays, 0);
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 0);
}

TEST_F(NotificationUtilTest, FailedInitialisationIsRetriedByTheNextCall) {
    NotificationUtil::resetForTest();
    NotificationUtil::setPorts(fakes.ports());
    // SetUp() already initialised through the same fake; its call must not be counted here.
    fakes.notifications->initializeCalls = 0;
    fakes.notifications->failInitialize = true;
    EXPECT_FALSE(test::run(NotificationUtil::initialize()));
    EXPECT_FALSE(NotificationUtil::isInitialized());
    fakes.notifications->failInitialize = false;
    EXPECT_TRUE(test::run(NotificationUtil::initialize()));
    EXPECT_TRUE(test::run(NotificationUtil::initialize()));
    // The failed call and the retry reach the facility. The third call returns true without
    // another attempt, as the service is already initialised.
    EXPECT_EQ(fakes.notifications->initializeCalls, 2);
}

TEST_F(NotificationUtilTest, AFailingFacilityEndsTheCallButAFailingTrayDoesNot) {
    fakes.notifications->failShow = true;
    notify(QStringLiteral("T"), QStringLiteral("B"));
    // The banner comes before the list and the sound, so a failure there ends the call before
    // either is touched.
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 0);
    EXPECT_EQ(fakes.sound->plays, 0);

    fakes.notifications->failShow = false;
    fakes.tray->failToolTip = true;
    fakes.tray->failIcon = true;
    // Leaves the throttle interval behind, so the result does not depend on whether the failed
    // banner counted for it.
    clock->advance(milliseconds(300));
    notify(QStringLiteral("T"), QStringLiteral("B"));
    // One and not two: the first notification never entered the list.
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 1);
    EXPECT_EQ(fakes.sound->plays, 1);
    EXPECT_TRUE(NotificationUtil::isFlashing());
    clock->advance(milliseconds(1000));
    // 1000 ms hold two ticks of 500 ms, and the fake records an icon change even when it fails it.
    EXPECT_EQ(fakes.tray->icons.size(), 2);  // the timer goes on through failures
}

// ---- the tool-tip --------------------------------------------------------

TEST_F(NotificationUtilTest, ToolTipTexts) {
    // With nothing unread, the text is the plain program name; title and body are not used.
    EXPECT_EQ(NotificationUtil::toolTipText(0, {}, {}), QStringLiteral("Velora"));
    EXPECT_EQ(NotificationUtil::toolTipText(1, QStringLiteral("张三"), QStringLiteral("你好")),
              QStringLiteral("张三: 你好"));
    EXPECT_EQ(NotificationUtil::toolTipText(3, QStringLiteral("王五"), QStringLiteral("晚上见")),
              QStringLiteral("3条新消息 - 王五: 晚上见"));

    const QString longBody(200, QLatin1Char('x'));
    const QString cut = NotificationUtil::toolTipText(1, QStringLiteral("T"), longBody);
    // "T: " and 200 characters make 203 units. The text is cut to 124, and the three dots bring it
    // to the limit of 127.
    EXPECT_EQ(cut.size(), 127);
    EXPECT_EQ(cut, QString(QStringLiteral("T: ") + longBody).left(124) + QStringLiteral("..."));
    const QString exact(127, QLatin1Char('y'));
    // Exactly 127 units fit and stay whole; one more unit leads to a cut at 124, not at 127.
    EXPECT_EQ(NotificationUtil::truncate(exact), exact);
    EXPECT_EQ(NotificationUtil::truncate(exact + QLatin1Char('z')), exact.left(124) + QStringLiteral("..."));
    // A cut never splits a surrogate pair.
    const QString emojiAtCut = QString(123, QLatin1Char('a')) + QStringLiteral("😀") + QString(10, QLatin1Char('b'));
    // The emoji takes units 123 and 124, so keeping 124 units would leave half of it. The cut
    // moves back to 123, and the result is 126 units long.
    EXPECT_EQ(NotificationUtil::truncate(emojiAtCut), QString(123, QLatin1Char('a')) + QStringLiteral("..."));
}

TEST_F(NotificationUtilTest, ToolTipFollowsTheListAndItsResets) {
    notify(QStringLiteral("A"), QStringLiteral("1"));
    notify(QStringLiteral("B"), QStringLiteral("2"));
    notify(QStringLiteral("C"), QStringLiteral("3"));
    EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("3条新消息 - C: 3"));

    NotificationUtil::clearDesktopUnread();
    EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("Velora"));
    // The clock stands still, so of the three notifications just the first posted a banner, and
    // its cancel is the one counted. Clearing the list adds none.
    EXPECT_EQ(fakes.notifications->log.count(QStringLiteral("cancel")), 1);  // posted ones stay

    notify(QStringLiteral("D"), QStringLiteral("4"));
    test::run(NotificationUtil::cancelAll());
    // D was throttled and logged nothing, so the last entry before cancelAll() was the show of the
    // first banner; this cancel comes from cancelAll().
    EXPECT_EQ(fakes.notifications->log.last(), QStringLiteral("cancel"));
    EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("Velora"));
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 0);
}

TEST_F(NotificationUtilTest, TheListCountsEveryEntryWhileKeepingOnlyTheLatest) {
    // Passing false for the banner keeps the loop away from the notification facility and the
    // throttle, while every call still adds to the count.
    for (int i = 1; i <= 5000; ++i) notify(QStringLiteral("T") + QString::number(i), QStringLiteral("B"), {}, false);
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 5000);
    EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("5000条新消息 - T5000: B"));
}

// ---- flashing ------------------------------------------------------------

TEST_F(NotificationUtilTest, FlashesEvery500MsWhileUnfocusedUntilCleared) {
    notify(QStringLiteral("T"), QStringLiteral("B"));
    ASSERT_TRUE(NotificationUtil::isFlashing());
    // Flashing has begun, but the first icon change comes with the first tick after 500 ms.
    EXPECT_TRUE(fakes.tray->icons.isEmpty());

    clock->advance(milliseconds(499));
    EXPECT_TRUE(fakes.tray->icons.isEmpty());
    clock->advance(milliseconds(1));
    EXPECT_EQ(fakes.tray->icons, QStringList{NotificationUtil::kFlashIcon});
    // A notification while flashing keeps the running timer and its phase.
    notify(QStringLiteral("T2"), QStringLiteral("B2"));
    // Ticks at 1000 and 1500 ms carry on the alternation with normal, then flash. A restart of the
    // sequence by the second notification would give flash, then normal.
    clock->advance(milliseconds(1000));
    EXPECT_EQ(fakes.tray->icons,
              (QStringList{NotificationUtil::kFlashIcon, NotificationUtil::kNormalIcon, NotificationUtil::kFlashIcon}));

    NotificationUtil::clearDesktopUnread();
    EXPECT_FALSE(NotificationUtil::isFlashing());
    // The last tick left the flash icon showing, so clearing has to put the normal one back and
    // not merely stop the timer.
    EXPECT_EQ(fakes.tray->icons.last(), NotificationUtil::kNormalIcon);
    const qsizetype changes = fakes.tray->icons.size();
    // Time for ten more ticks, none of which may come.
    clock->advance(milliseconds(5000));
    EXPECT_EQ(fakes.tray->icons.size(), changes);
}

TEST_F(NotificationUtilTest, FocusDecidesWhetherFlashingStarts) {
    fakes.window->focused = true;
    notify(QStringLiteral("T"), QStringLiteral("B"));
    EXPECT_FALSE(NotificationUtil::isFlashing());
    // Losing the focus later starts nothing until the next notification.
    fakes.window->focused = false;
    // Four flash intervals pass without focus: the focus is looked at when a notification arrives,
    // not watched in between.
    clock->advance(milliseconds(2000));
    EXPECT_FALSE(NotificationUtil::isFlashing());
    notify(QStringLiteral("T"), QStringLiteral("B"));
    EXPECT_TRUE(NotificationUtil::isFlashing());

    // A focus that cannot be read counts as unfocused.
    NotificationUtil::clearDesktopUnread();
    fakes.window->focused = std::nullopt;
    // Flashing was ended above, so a true result below means a new start and not the earlier
    // timer.
    notify(QStringLiteral("T"), QStringLiteral("B"));
    EXPECT_TRUE(NotificationUtil::isFlashing());

    test::run(NotificationUtil::cancelAll());
    EXPECT_FALSE(NotificationUtil::isFlashing());
}

TEST_F(NotificationUtilTest, NoFlashingBeforeTheFlashIconIsSet) {
    NotificationUtil::resetForTest();
    NotificationUtil::setPorts(fakes.ports());
    fakes.notifications->failInitialize = true;
    EXPECT_FALSE(test::run(NotificationUtil::initialize()));
    // A failed initialisation leaves the service in the same state as none at all, so this call
    // has no effect on the flashing.
    test::run(NotificationUtil::showNotification(QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("c2c_1")));
    EXPECT_FALSE(NotificationUtil::isFlashing());
}

// ---- clicks on a local notification ----------------------------------------

TEST_F(NotificationUtilTest, LocalClickRoutesEachPayloadKind) {
    // Contains the separators & = and #, which would add a second parameter or start a fragment if
    // they went into a location unescaped.
    const QString hostile = QStringLiteral("c2c_a&conversationID=evil#frag");
    struct Case {
        QString payload;
        QStringList calls;
    };
    // For a chat, the navigator goes back to the first entry of its stack, pushes the conversation
    // list and replaces that with the chat. The friend requests replace the current page directly.
    // A prefix without an id, or an id with a space, leads nowhere.
    const QList<Case> cases = {
        {QStringLiteral("c2c_u1"),
         {QStringLiteral("pop"), QStringLiteral("pop"), QStringLiteral("push /conversation"),
          QStringLiteral("replace /chat?conversationID=c2c_u1")}},
        {QStringLiteral("group_g1"),
         {QStringLiteral("pop"), QStringLiteral("pop"), QStringLiteral("push /conversation"),
          QStringLiteral("replace /chat?conversationID=group_g1")}},
        {hostile,
         {QStringLiteral("pop"), QStringLiteral("pop"), QStringLiteral("push /conversation"),
          QStringLiteral("replace /chat?conversationID=c2c_a%26conversationID%3Devil%23frag")}},
        {QStringLiteral("/friend_requests"), {QStringLiteral("replace /friend_requests")}},
        {QStringLiteral("system_notification"), {}},
        {QString(), {}},
        // Payloads of no known form only bring the window back.
        {QStringLiteral("/settings"), {}},
        {QStringLiteral("c2c_"), {}},
        {QStringLiteral("group_a b"), {}},
        {QStringLiteral("https://example.com/x"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        TearDown();
        fakes = FakePorts();
        SetUp();
        // Three entries, so two pops are needed to get back to the first; the expected calls above
        // depend on this depth.
        fakes.navigator->stack = {QStringLiteral("/conversation"), QStringLiteral("/contacts"),
                                  QStringLiteral("/user_detail/u9")};
        // Gives the click something to clear: an entry in the list and a running flash. The
        // payload clicked below is the one from the table, not that of this notification.
        notify(QStringLiteral("T"), QStringLiteral("B"));
        ASSERT_TRUE(NotificationUtil::isFlashing());

        click(c.payload);
        EXPECT_EQ(fakes.navigator->calls, c.calls);
        // The window is restored for every payload in the table, also for those that lead to no
        // page.
        EXPECT_EQ(fakes.window->restores, 1);
        EXPECT_FALSE(NotificationUtil::isFlashing());
        EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("Velora"));
        // The click does not withdraw the posted notification.
        EXPECT_EQ(fakes.notifications->log.count(QStringLiteral("cancel")), 1);
    }
    // The hostile id reaches the chat page whole, as one parameter.
    const ParsedLocation parsed = parseLocation(NotificationPayload::chatLocation(hostile));
    // Unescaped, the id would be split at its & into two parameters and lose the part after the #.
    ASSERT_EQ(parsed.query.size(), 1);
    EXPECT_EQ(parsed.query[0].first, QStringLiteral("conversationID"));
    EXPECT_EQ(parsed.query[0].second, hostile);
}

TEST_F(NotificationUtilTest, LocalClickWithoutRouterOnlyRestoresTheWindow) {
    fakes.navigator->context = false;
    fakes.window->failRestore = true;  // logged, the steps go on
    notify(QStringLiteral("T"), QStringLiteral("B"));
    click(QStringLiteral("c2c_u1"));
    EXPECT_TRUE(fakes.navigator->calls.isEmpty());
    // The fake counts the attempt even though it fails, and the unread state is cleared all the
    // same.
    EXPECT_EQ(fakes.window->restores, 1);
    EXPECT_FALSE(NotificationUtil::isFlashing());
}

// ---- clicks routed through onNotificationClick ----------------------------

TEST_F(NotificationUtilTest, RoutedClickOpensOrReloadsTheChat) {
    struct Case {
        const char* name;
        QString payload;
        bool chatRegistered;
        // The conversation that the chat view reports as open. No value and an empty string are
        // both treated as no open chat.
        std::optional<QString> open;
        QStringList calls;
        QStringList reloads;
        bool cancels;
    };
    const QString hostile = QStringLiteral("group_x&y#z");
    // The same conversation is reloaded in place, another one replaces the open chat, and with no
    // chat open the page is pushed. A system notice and an unknown payload do nothing, not even a
    // cancel.
    const QList<Case> cases = {
        {"same conversation open", QStringLiteral("group_g1"), true, QStringLiteral("group_g1"), {},
         {QStringLiteral("group_g1")}, true},
        {"another conversation open", QStringLiteral("group_g1"), true, QStringLiteral("c2c_u2"),
         {QStringLiteral("replace /chat?conversationID=group_g1")}, {}, true},
        {"no chat open", QStringLiteral("c2c_u1"), true, std::nullopt,
         {QStringLiteral("push /chat?conversationID=c2c_u1")}, {}, true},
        {"empty open id", QStringLiteral("c2c_u1"), true, QString(),
         {QStringLiteral("push /chat?conversationID=c2c_u1")}, {}, true},
        {"no chat view registered", QStringLiteral("c2c_u1"), false, std::nullopt,
         {QStringLiteral("push /chat?conversationID=c2c_u1")}, {}, true},
        {"hostile id", hostile, true, std::nullopt, {QStringLiteral("push /chat?conversationID=group_x%26y%23z")}, {},
         true},
        {"friend requests", QStringLiteral("/friend_requests"), true, std::nullopt,
         {QStringLiteral("push /friend_requests")}, {}, true},
        {"system notice", QStringLiteral("system_notification"), true, std::nullopt, {}, {}, false},
        {"unknown", QStringLiteral("/settings"), true, std::nullopt, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fakes = FakePorts();
        SetUp();
        // The test keeps its own reference, so reloads can be checked whether or not the chat was
        // registered.
        auto chat = std::make_shared<test::FakeChat>();
        chat->open = c.open;
        if (c.chatRegistered) NotificationUtil::setChatAccess(chat);

        NotificationUtil::onNotificationClick(c.payload);
        EXPECT_EQ(fakes.navigator->calls, c.calls);
        EXPECT_EQ(chat->reloads, c.reloads);
        // No notification was shown in this test, so a cancel in the log can come from the click
        // alone.
        EXPECT_EQ(fakes.notifications->log.contains(QStringLiteral("cancel")), c.cancels);
        EXPECT_EQ(fakes.window->restores, 0);
    }
}

TEST_F(NotificationUtilTest, RoutedClickWithoutRouterStillCancels) {
    fakes.navigator->context = false;
    notify(QStringLiteral("T"), QStringLiteral("B"));
    NotificationUtil::onNotificationClick(QStringLiteral("/friend_requests"));
    EXPECT_TRUE(fakes.navigator->calls.isEmpty());
    // The notification itself logged cancel and then show, so a cancel at the end belongs to the
    // click. It happens although there is no router to open the page.
    EXPECT_EQ(fakes.notifications->log.last(), QStringLiteral("cancel"));
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 0);
}

// ---- badge ---------------------------------------------------------------

TEST_F(NotificationUtilTest, BadgeSendsTheTotalNeverBelowZero) {
    test::run(NotificationUtil::setAppBadgeCount(-3));
    test::run(NotificationUtil::setAppBadgeCount(12));
    fakes.badge->fail = true;  // only logged
    test::run(NotificationUtil::setAppBadgeCount(0));
    // -3 is raised to 0 before it is sent. The third value is recorded although the badge fails,
    // and the call still runs to its end.
    EXPECT_EQ(fakes.badge->counts, (QList<qint64>{0, 12, 0}));
}

// A message can be as long as the service accepts: its banner body is cut
// like the tray's tool-tip, at a code-point boundary.
TEST_F(NotificationUtilTest, BannerBodyIsCutLikeTheToolTip) {
    struct Case {
        QString body;
        QString shown;
    };
    // Half a million units, far beyond the limit of 127.
    const QString longText = QString(512 * 1024, QLatin1Char('x'));
    QString pairs;
    for (int i = 0; i < 100; ++i) pairs += QStringLiteral("😀");  // 200 units
    // In the plain run of pairs, unit 124 is a pair boundary, so 62 emoji remain. The leading
    // letter shifts the pairs by one, so the same cut would split one; it moves back to 123 units,
    // the letter and 61 emoji.
    const Case cases[] = {
        {QStringLiteral("short"), QStringLiteral("short")},
        {QString(127, QLatin1Char('y')), QString(127, QLatin1Char('y'))},
        {longText, QString(124, QLatin1Char('x')) + QStringLiteral("...")},
        {pairs, pairs.left(124) + QStringLiteral("...")},
        {QLatin1Char('a') + pairs, QLatin1Char('a') + pairs.left(122) + QStringLiteral("...")},
    };
    for (const Case& c : cases) {
        TearDown();
        fakes = FakePorts();
        SetUp();
        clock->advance(milliseconds(1000));
        notify(QStringLiteral("张三"), c.body);
        ASSERT_EQ(fakes.notifications->posted.size(), 1);
        EXPECT_EQ(fakes.notifications->posted.last().body, c.shown) << c.body.size();
        // An upper bound and not an exact length: the tool-tip also holds the title, and a cut
        // that avoids splitting a pair can end one unit short.
        EXPECT_LE(fakes.tray->toolTip().size(), 127);
    }
}

}  // namespace
}  // namespace velora
