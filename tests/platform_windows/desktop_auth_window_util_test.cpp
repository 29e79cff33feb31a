/*
 * Checks the size, position and background the main window gets around sign-in. The fixture
 * supplies a fixed screen size and a main window, and each test then runs the preparing or
 * restoring step and looks at the window. Both steps are coroutines, run to their end with
 * test::run.
 */
#include "shared/utils/desktop_auth_window_util.h"

#include "test_util.h"
#include "windows_fixture.h"

#include <gtest/gtest.h>

#include <QScreen>

namespace velora {
namespace {

using test::run;

// The sizes are computed once per process; every test here starts on the same
// 1440 × 900 screen, so whichever runs first computes the same values.
class AuthWindowTest : public test::WindowsFixture {
protected:
    // The order matters: the screen reader must be in place before the screen info is read, and
    // the window entry before the main window is created.
    void SetUp() override {
        WindowsFixture::SetUp();
        PlatformUtil::setScreenReader([] { return std::optional<QSize>(QSize(1440, 900)); });
        PlatformUtil::initScreenInfo();
        MultiWindow::instance().setMainWindowEntry([](Engine*) { return test::entryResult(true); });
        main = MultiWindow::instance().createMainWindow();
    }
    Engine* main = nullptr;
};

const QColor kAuthBackground = QColor::fromRgba(0xFFF5F5F5);

TEST_F(AuthWindowTest, SizesOnA1440x900ScreenAreTheMinimumsAndStay) {
    EXPECT_EQ(DesktopAuthWindowUtil::windowSize(), QSize(380, 560));
    EXPECT_EQ(DesktopAuthWindowUtil::minimumSize(), QSize(380, 560));

    // A far larger screen is reported and refreshed, yet the sizes must not follow it.
    PlatformUtil::setScreenReader([] { return std::optional<QSize>(QSize(3840, 2160)); });
    PlatformUtil::refreshScreenSize();
    EXPECT_EQ(DesktopAuthWindowUtil::windowSize(), QSize(380, 560));
}

TEST_F(AuthWindowTest, PrepareGivesTheMainWindowItsSignInShape) {
    // Starts from a different size and maximized, so that each check below needs a real change.
    main->setSize(QSize(700, 500));
    main->window()->showMaximized();
    ASSERT_TRUE(main->isMaximized());

    run(DesktopAuthWindowUtil::prepareForAuthNavigation());
    EXPECT_FALSE(main->isMaximized());
    EXPECT_EQ(main->window()->minimumSize(), QSize(380, 560));
    EXPECT_EQ(main->window()->size(), QSize(380, 560));
    EXPECT_EQ(main->backgroundColor(), kAuthBackground);
    const QPoint screenCenter = main->window()->screen()->availableGeometry().center();
    // Centres are rounded to whole pixels, so a combined x and y offset of up to 2 is accepted.
    EXPECT_LE((main->window()->frameGeometry().center() - screenCenter).manhattanLength(), 2);
}

TEST_F(AuthWindowTest, RestoreShowsFirstAndPaintsTheBackgroundAfterTheFrame) {
    // Black differs from the expected colour, which shows that the background is still unpainted
    // when the call returns.
    main->setBackgroundColor(Qt::black);
    auto restoring = DesktopAuthWindowUtil::restoreAfterAuthNavigation();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(restoring.isReady());
    EXPECT_EQ(main->backgroundColor(), QColor(Qt::black));
    run(std::move(restoring));
    EXPECT_EQ(main->backgroundColor(), kAuthBackground);
}

TEST_F(AuthWindowTest, WithoutAMainWindowBothStepsComplete) {
    // Takes the main window away, so `main` must not be used from here on. The test passes if both
    // steps finish.
    MultiWindow::instance().resetForTest();
    run(DesktopAuthWindowUtil::prepareForAuthNavigation());
    run(DesktopAuthWindowUtil::restoreAfterAuthNavigation());
    SUCCEED();
}

}  // namespace
}  // namespace velora
