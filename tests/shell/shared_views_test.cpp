// The shared views: avatar, badges, title bar, side panel, centred input.
#include "platform/router/router.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/badge/badge_count.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/badge/unread_badge.h"
#include "shared/widgets/custom_title_bar.h"
#include "shared/widgets/inputs/desktop_centered_input.h"
#include "shared/widgets/squeeze_sidebar.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {
namespace {

// Builds the parameters for a 40 by 40 avatar. Without a URL there is no picture to load. The
// pixel probed in the picture test relies on this size.
UserAvatar::Params avatarFor(std::optional<QString> name, std::optional<QString> url = std::nullopt) {
    UserAvatar::Params p;
    p.name = std::move(name);
    p.faceUrl = std::move(url);
    p.size = 40;
    return p;
}

// The initial is upper-cased, but the colour comes from the name as written. For "alice" the code
// unit is 'a' = 97, remainder 1, green; taken from the initial 'A' = 65 it would be remainder 2,
// blue.
TEST(UserAvatarTest, FallbackInitialIsTheFirstWholeCharacterOnAColourOfItsFirstCodeUnit) {
    struct Case {
        QString name;
        QString initial;
        QColor color;
    };
    // Listed in the order of the remainders 0, 1 and 2.
    const QColor yellow(0xFD, 0xBB, 0x37), green(0x33, 0xC5, 0x58), blue(0x3D, 0x8F, 0xED);
    // In UTF-16 this string is three code units long: two surrogates for the emoji and one for x.
    // The expected initial is therefore the left two units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80x");  // U+1F600, then x
    const std::vector<Case> cases{
        {QStringLiteral("alice"), QStringLiteral("A"), green},        // 'a' = 97, 97 % 3 = 1
        {QStringLiteral("Bob"), QStringLiteral("B"), yellow},         // 'B' = 66, 66 % 3 = 0
        {QStringLiteral("林晓"), QStringLiteral("林"), blue},         // U+6797 = 26519, % 3 = 2
        {emoji, emoji.left(2), green},                                // high surrogate 0xD83D % 3 = 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserAvatar::initialFor(c.name), c.initial) << c.name.toStdString();
        EXPECT_EQ(UserAvatar::colorFor(c.name), c.color) << c.name.toStdString();
    }
    // Never half of a surrogate pair.
    EXPECT_EQ(UserAvatar::initialFor(emoji).size(), 2);
    // Together with the size of 2 this shows that the pair was kept whole and in order.
    EXPECT_TRUE(UserAvatar::initialFor(emoji).at(0).isHighSurrogate());
}

TEST(UserAvatarTest, PicturesThatCannotLoadLeaveTheFallbackShowing) {
    // Refused schemes and an unreachable server both end in the fallback.
    for (const QString& url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://example.com/a.png"),
                              QStringLiteral("http://127.0.0.1:1/a.png")}) {
        UserAvatar avatar(avatarFor(QStringLiteral("alice"), url));
        avatar.show();
        auto* picture = avatar.findChild<CachedNetworkImage*>();
        // Failure is reached through the event loop, so the status is waited for before anything
        // is painted.
        ASSERT_TRUE(test::waitUntil([&] { return picture->status() == CachedNetworkImage::Status::Failed; }));
        EXPECT_FALSE(avatar.showsPicture());
        QImage shot(avatar.size(), QImage::Format_ARGB32);
        // Starting from a transparent image means an avatar that painted nothing could not pass
        // the colour check. The probed pixel lies in the middle of the width and 4 pixels from the
        // top, above the letter.
        shot.fill(Qt::transparent);
        avatar.render(&shot);
        // The corner area is the fallback's colour, not empty.
        EXPECT_EQ(QColor(shot.pixel(20, 4)).rgb(), QColor(0x33, 0xC5, 0x58).rgb()) << url.toStdString();
    }
}

TEST(UserAvatarTest, UserDetailLocationCarriesItsPartsInOrder) {
    // The texts are compared literally, so the order of the query parts counts: from,
    // showChatButton, groupId. Parts without a value are left out, while showChatButton is written
    // for false as well as for true.
    EXPECT_EQ(UserAvatar::userDetailLocation(QStringLiteral("u1"), QStringLiteral("conversation"), true, std::nullopt),
              QStringLiteral("/user_detail/u1?from=conversation&showChatButton=true"));
    EXPECT_EQ(UserAvatar::userDetailLocation(QStringLiteral("u1"), std::nullopt, false, QStringLiteral("g9")),
              QStringLiteral("/user_detail/u1?showChatButton=false&groupId=g9"));
    // An id with characters of its own stays one path segment.
    EXPECT_EQ(UserAvatar::userDetailLocation(QStringLiteral("a/b?c"), std::nullopt, true, std::nullopt),
              QStringLiteral("/user_detail/a%2Fb%3Fc?showChatButton=true"));
}

// A router whose "/chat" and "/contacts" pages each hold a tappable avatar of u1.
struct AvatarRouter {
    Router router;
    AvatarRouter() : router(config()) {}
    static RouterConfig config() {
        RouterConfig c;
        c.initialLocation = QStringLiteral("/chat");
        // One builder serves both list pages, so the two taps in the test differ only in the
        // location they start from. The avatar has a user id and tapping enabled, which together
        // make it respond.
        const PageBuilder withAvatar = [](const RouteState&) -> QWidget* {
            auto* page = new QWidget;
            UserAvatar::Params p = avatarFor(QStringLiteral("alice"));
            p.userId = QStringLiteral("u1");
            p.enableTap = true;
            (new QVBoxLayout(page))->addWidget(new UserAvatar(p, page));
            return page;
        };
        c.routes.push_back(Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain, withAvatar));
        c.routes.push_back(
            Route::page(QStringLiteral("/contacts"), QStringLiteral("contacts"), PageKind::Plain, withAvatar));
        // The target of a tap is a bare widget without an avatar.
        c.routes.push_back(Route::page(QStringLiteral("/user_detail/:userId"), QStringLiteral("user_detail"),
                                       PageKind::Plain, [](const RouteState&) { return new QWidget; }));
        return c;
    }
    // Looks the avatar up on the page shown now. On the user detail page it finds none, so a test
    // has to go to a list page before asking again.
    UserAvatar* avatar() const { return router.currentPage()->findChild<UserAvatar*>(); }
};

TEST(UserAvatarTest, TapOpensTheUserDetailMarkedFromTheConversationOnlyOnChatPages) {
    AvatarRouter r;
    QTest::mouseClick(r.avatar(), Qt::LeftButton);
    EXPECT_EQ(r.router.currentLocation(), QStringLiteral("/user_detail/u1?from=conversation&showChatButton=true"));

    // Leaves the detail page for one that has an avatar, this time outside the chat.
    r.router.go(QStringLiteral("/contacts"));
    QTest::mouseClick(r.avatar(), Qt::LeftButton);
    EXPECT_EQ(r.router.currentLocation(), QStringLiteral("/user_detail/u1?showChatButton=true"));
}

TEST(UserAvatarTest, WithoutUserIdOrCallbackTheAvatarTakesNoGestures) {
    UserAvatar::Params p = avatarFor(QStringLiteral("alice"));
    p.enableTap = true;  // but no user id
    UserAvatar plain(p);
    EXPECT_FALSE(plain.hasGestures());

    int rightClicks = 0;
    // A right-click handler is enough to make the avatar take gestures, even though the user id is
    // still missing.
    p.onRightClick = [&](const QPoint&) { ++rightClicks; };
    UserAvatar withMenu(p);
    EXPECT_TRUE(withMenu.hasGestures());
    QTest::mouseClick(&withMenu, Qt::RightButton);
    EXPECT_EQ(rightClicks, 1);
}

TEST(BadgeTest, OneCharacterIsACircleAndMoreIsAPillCappedAtTheMaximum) {
    BadgeCount nine(9);
    EXPECT_EQ(nine.text(), QStringLiteral("9"));
    EXPECT_EQ(nine.sizeHint(), QSize(16, 16));

    // 100 is above the maximum of 99 and becomes "99+". The three characters keep the height of 16
    // and only widen the badge.
    BadgeCount hundred(100);
    EXPECT_EQ(hundred.text(), QStringLiteral("99+"));
    EXPECT_EQ(hundred.sizeHint().height(), 16);
    EXPECT_GT(hundred.sizeHint().width(), 16);

    // The count itself draws a zero; hiding it is the work of UnreadBadge.
    BadgeCount zero(0);
    EXPECT_EQ(zero.text(), QStringLiteral("0"));
    // The maximum itself is still written out, and the plus sign starts one above it.
    EXPECT_EQ(BadgeCount::textFor(99, 99), QStringLiteral("99"));
}

TEST(BadgeTest, UnreadBadgeShowsOnlyAboveZeroAndStandsOutOfItsChild) {
    QWidget host;
    host.resize(100, 100);
    auto* badge = new UnreadBadge(0, new QLabel(QStringLiteral("x")), std::nullopt, &host);
    badge->setGeometry(20, 30, 28, 28);
    host.show();
    // With a count of zero no badge widget exists at all, so the pointer is null and not merely
    // hidden.
    EXPECT_EQ(badge->badge(), nullptr);
    badge->setCount(3);
    ASSERT_NE(badge->badge(), nullptr);
    EXPECT_TRUE(badge->badge()->isVisible());
    // The badge sits 14 to the right and 7 above the top left of its box, at (34, 23) in the host.
    EXPECT_EQ(badge->badge()->pos(), QPoint(20 + 14, 30 - 7));
    // Qt clips a child widget to its parent. As a child of the host, the badge can reach above the
    // 28 by 28 box without being cut off.
    EXPECT_EQ(badge->badge()->parentWidget(), &host);
    badge->setCount(0);
    EXPECT_EQ(badge->badge(), nullptr);
}

TEST(CustomTitleBarTest, PinTwiceLeavesTheWindowNotOnTop) {
    QWidget window;
    auto* bar = new CustomTitleBar(QStringLiteral("Velora"), true, &window);
    window.show();
    QCoreApplication::processEvents();  // the bar reads the window's pin state
    EXPECT_FALSE(bar->isPinned());
    EXPECT_EQ(bar->pinButton()->toolTip(), QStringLiteral("置顶"));

    // Each click has to change three things together: the bar's own state, the window's state and
    // the tooltip, which names what the next click will do.
    QTest::mouseClick(bar->pinButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->isPinned());
    EXPECT_TRUE(CustomTitleBar::isAlwaysOnTop(&window));
    EXPECT_EQ(bar->pinButton()->toolTip(), QStringLiteral("取消置顶"));

    QTest::mouseClick(bar->pinButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->isPinned());
    EXPECT_FALSE(CustomTitleBar::isAlwaysOnTop(&window));
    EXPECT_EQ(bar->pinButton()->toolTip(), QStringLiteral("置顶"));
    // Changing the window flags of a shown QWidget hides it, so a pin must not leave the window
    // invisible.
    EXPECT_TRUE(window.isVisible());

    // A second bar in the same window reads the window's state again.
    CustomTitleBar::setAlwaysOnTop(&window, true);
    auto* second = new CustomTitleBar(QStringLiteral("Velora"), true, &window);
    // The new bar learns the pin state only once events run, hence the wait. The pin was set on
    // the window directly, without a click on either bar.
    ASSERT_TRUE(test::waitUntil([&] { return second->isPinned(); }));
    EXPECT_EQ(second->height(), 36);
}

TEST(SqueezeSidebarTest, OpeningNarrowsTheContentAndUnknownKeysDoNothing) {
    auto* content = new QWidget;
    auto* panel = new QWidget;
    SqueezeSidebar sidebar(panel, content, QStringLiteral("members"));
    sidebar.resize(900, 400);
    sidebar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(content->width(), 900);

    // A key that no panel registered is ignored, and the panel under "members" stays closed.
    SqueezeSidebarController::open(QStringLiteral("nobody"));
    EXPECT_FALSE(sidebar.isOpen());
    SqueezeSidebarController::open(QStringLiteral("members"));
    EXPECT_TRUE(sidebar.isOpen());
    // The open flag is set at once, but the width follows later and is waited for. The content
    // ends at 900 - 300 = 600, the panel taking the other 300.
    ASSERT_TRUE(test::waitUntil([&] { return content->width() == 600; }));
    EXPECT_EQ(panel->width(), 300);
    EXPECT_TRUE(panel->isVisible());
    SqueezeSidebarController::close(QStringLiteral("members"));
    ASSERT_TRUE(test::waitUntil([&] { return content->width() == 900; }));

    {
        // A later panel with the same key takes the entry; its end frees the key
        // without touching the earlier one's state.
        SqueezeSidebar later(new QWidget, new QWidget, QStringLiteral("members"));
        // The registry holds one panel per key, and the latest one wins.
        EXPECT_EQ(SqueezeSidebarController::panel(QStringLiteral("members")), &later);
    }
    // The earlier sidebar does not get its entry back when the later one is destroyed. From here
    // on the key reaches nobody, so opening it leaves the first sidebar closed.
    EXPECT_EQ(SqueezeSidebarController::panel(QStringLiteral("members")), nullptr);
    SqueezeSidebarController::open(QStringLiteral("members"));
    EXPECT_FALSE(sidebar.isOpen());
}

TEST(DesktopCenteredInputTest, MaximumLengthRefusesTheNextCharacterAndTheHintFollowsTheText) {
    DesktopCenteredInput::Params p;
    p.hintText = QStringLiteral("输入新昵称");
    p.maxLength = 20;
    QString changed;
    QString submitted;
    // Keeps only the last reported text, which is enough to see what the field held after the
    // final accepted character.
    p.onChanged = [&](const QString& t) { changed = t; };
    p.onSubmitted = [&](const QString& t) { submitted = t; };
    DesktopCenteredInput input(p);
    input.resize(240, 36);
    input.show();
    input.activateWindow();
    // A widget can hold keyboard focus only in an active window, and activation arrives through
    // the event loop. Without this wait the focus check could fail.
    ASSERT_TRUE(test::waitUntil([&] { return input.isActiveWindow(); }));
    EXPECT_TRUE(input.hintLabel()->isVisible());

    // A tap anywhere on the box gives the line edit the focus.
    QTest::mouseClick(&input, Qt::LeftButton, {}, QPoint(2, 2));
    // The click went to (2, 2), at the corner of the box and on the input itself, so the focus was
    // passed on to the line edit.
    EXPECT_TRUE(input.lineEdit()->hasFocus());

    // Types 21 characters against a limit of 20. The last one is refused, so the text, and the
    // text last reported, stay at 20.
    QTest::keyClicks(input.lineEdit(), QString(21, QLatin1Char('a')));
    EXPECT_EQ(input.text(), QString(20, QLatin1Char('a')));
    EXPECT_EQ(changed.size(), 20);
    EXPECT_FALSE(input.hintLabel()->isVisible());
    // Return hands the whole text to the submit callback.
    QTest::keyClick(input.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QString(20, QLatin1Char('a')));
}

}  // namespace
}  // namespace velora
