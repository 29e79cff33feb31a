// Screenshots of the desktop shell on a real display: the shell at its
// working size and at its minimum size, the contacts placeholder over a
// built-in chat background, an open chat, and the profile dialog of a
// signed-in user.
// Not a test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1920x1080x24" shell_screenshots <out-dir>
#include "platform/router/app_router.h"
#include "app/shell/desktop_profile_dialog.h"
#include "app/shell/desktop_shell.h"
#include "shared/services/shell_neighbours.h"
#include "core/storage/user_storage.h"
#include "core/theme/app_theme.h"
#include "features/chat/routes/chat_routes.h"
#include "shared/services/page_locations.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "shared/preferences/chat_background_provider.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "shared/utils/platform_util.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <chrono>
#include <cstdio>

using namespace velora;
using namespace std::chrono_literals;

namespace {

bool grab(const QString& outDir, const QString& name) { return test::grabScreen(outDir, name); }

// Suspends the coroutine and hands control back to the event loop, so that layout, painting and
// page changes go on while the script waits.
QCoro::Task<> pause(std::chrono::milliseconds ms) { co_await Clock::instance().sleep(ms); }

// Runs the pictures in order, each one starting from the window size and location the step before
// left. A coroutine keeps its own copy of the folder name but only the pointers to the rest, so
// the container, router and engine must live until it ends.
QCoro::Task<> shoot(QString outDir, ProviderContainer* container, Router* router, Engine* engine) {
    // The first wait is longer than the later ones because the shell is still being built and
    // shown for the first time.
    co_await pause(1200ms);
    grab(outDir, QStringLiteral("shell_working_size"));

    engine->setSize(DesktopShell::minimumWindowSize());
    // Centred again after each change of size, since the position that centred the old size does
    // not centre the new one.
    engine->center();
    co_await pause(800ms);
    grab(outDir, QStringLiteral("shell_minimum_size"));

    // Back to the working size, or the remaining pictures would be taken in the minimum window.
    engine->setSize(DesktopShell::workingSize());
    engine->center();
    auto background = container->read(chatBackgroundProvider)->updateFromCrossWindow(QStringLiteral("chatBg1"), {}, false);
    // Waits for the background change to finish before the page changes, so the picture does not
    // depend on how long the change takes.
    co_await background;
    router->go(QStringLiteral("/contacts"));
    co_await pause(800ms);
    grab(outDir, QStringLiteral("shell_contacts_background"));

    router->go(QStringLiteral("/conversation"));
    // Pushed over /conversation instead of replacing it, so the chat has that page beneath it on
    // the stack.
    router->push(chatLocation(QStringLiteral("c2c_u1002")));
    co_await pause(800ms);
    grab(outDir, QStringLiteral("shell_chat"));

    // Leaves the chat first, so that the dialog is shown over the conversation page.
    router->go(QStringLiteral("/conversation"));
    showDesktopProfileDialog(engine->root());
    QCursor::setPos(0, 0);  // no row under the pointer
    co_await pause(800ms);
    grab(outDir, QStringLiteral("profile_dialog"));
    // Ends app.exec() in main, which is what lets the program finish without anyone closing the
    // window.
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the application object and the user storage, so that neither works out its
    // paths from the real user's folders.
    test::usePrivateFolders();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora-shots"));
    const std::optional<QString> folder = test::outputFolder(argc, argv);
    // Without an output folder the program ends with status 2 before a window is made.
    if (!folder) return 2;
    const QString outDir = *folder;
    AppTheme::applyToApplication(&app);
    PlatformUtil::initScreenInfo();
    // Marked as already asked, so that a permission prompt does not cover the pictures.
    UserStorage::instance().setHasPromptedNotificationPermission();

    // The signed-in user and the counts the tabs show.
    Engine* engine = MultiWindow::instance().createMainWindow();
    engine->window()->setWindowFlag(Qt::FramelessWindowHint);
    auto* root = new QWidget;
    auto* container = new ProviderContainer(root);
    ProviderContainer::setRoot(container);
    UserInfoState user;
    user.userId = QStringLiteral("u1001");
    user.nickname = QStringLiteral("林晓");
    user.gender = 2;
    user.username = QStringLiteral("linxiao");
    user.phone = QStringLiteral("13800001234");
    user.phoneMasked = QStringLiteral("138****1234");
    container->read(userInfoProvider)->setState(user);
    EnterpriseCodeCurrentResp code;
    code.bound = true;
    code.available = true;
    code.enterpriseCode = QStringLiteral("VX8K2Q");
    code.role = QStringLiteral("OWNER");
    container->read(enterpriseCodeStatusProvider)->setState(EnterpriseCodeState{code, false});
    ShellNeighbours& neighbours = ShellNeighbours::current();
    // Both counts are fixed and the change callbacks are dropped, so the tabs show 12 and 3 in
    // every picture, with no service behind them.
    neighbours.conversationUnread = [](ProviderContainer&, QObject*, std::function<void(int)>) { return 12; };
    neighbours.friendRequestUnread = [](ProviderContainer&, QObject*, std::function<void(int)>) { return 3; };

    // The routes are registered before the configuration is taken from AppRouter and handed to the
    // router.
    registerDesktopShellRoutes();
    registerChatRoutes();
    RouterConfig config = AppRouter::config();
    config.initialLocation = QStringLiteral("/conversation");
    auto* router = new Router(config, root);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->view());
    engine->setRoot(root);

    // The task starts at once and runs to its first pause; the rest of it needs the event loop
    // entered on the next line.
    auto run = shoot(outDir, container, router, engine);
    return app.exec();
}
