// Screenshots of the contacts column in the desktop shell on a real display:
// about thirty friends over several letters and "#" with a request badge,
// the friend menu, the remark dialog, the global search panel and the
// new-friends page.
// Not a test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1920x1080x24" contacts_screenshots <out-dir>
#include "app/shell/desktop_shell.h"
#include "core/storage/user_storage.h"
#include "core/theme/app_theme.h"
#include "features/chat/routes/chat_routes.h"
#include "app/contacts_column/contacts_list_model.h"
#include "app/contacts_column/contacts_list_page_install.h"
#include "app/contacts_column/desktop_contacts_page.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "platform/clock/clock.h"
#include "features/contacts/routes/contacts_routes.h"
#include "platform/router/app_router.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "shared/services/shell_neighbours.h"
#include "shared/utils/platform_util.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <chrono>
#include <cstdio>
#include <tuple>

using namespace velora;
using namespace std::chrono_literals;

namespace {

bool grab(const QString& outDir, const QString& name) { return test::grabScreen(outDir, name); }

// Suspends the coroutine instead of blocking the thread, so the event loop goes on laying out and
// painting between two steps of shoot().
QCoro::Task<> pause(std::chrono::milliseconds ms) { co_await Clock::instance().sleep(ms); }

// Builds the friends in table order; an empty remark column means none is set. "7up" and "_小号"
// start with neither a Latin letter nor a Chinese character, which is what fills the "#" section.
// Keep at least one friend under C and one under Z, because shoot() opens the row right below
// those two headers.
QList<Contact> sampleFriends() {
    const struct {
        const char* id;
        const char* nick;
        const char* remark;
    } rows[] = {
        {"u01", "安然", ""},          {"u02", "Amy", "Amy Chen"},   {"u03", "白雪", ""},
        {"u04", "Ben", ""},           {"u05", "陈静", "陈姐"},      {"u06", "程序员小陈", ""},
        {"u07", "Chloe", ""},         {"u08", "邓超", ""},          {"u09", "方圆", "方老师"},
        {"u10", "高飞", ""},          {"u11", "何一帆", ""},        {"u12", "黄蓉", ""},
        {"u13", "金鑫", ""},          {"u14", "Kevin", ""},         {"u15", "林晓", ""},
        {"u16", "刘洋", "刘总"},      {"u17", "李雷", ""},          {"u18", "马丁", ""},
        {"u19", "潘多拉", ""},        {"u20", "钱多多", ""},        {"u21", "孙悟空", "大师兄"},
        {"u22", "唐僧", ""},          {"u23", "王磊", ""},          {"u24", "吴用", ""},
        {"u25", "谢娜", ""},          {"u26", "杨洋", ""},          {"u27", "张伟", "张工 (后端)"},
        {"u28", "周明", ""},          {"u29", "7up", ""},           {"u30", "_小号", ""},
    };
    QList<Contact> out;
    for (const auto& r : rows) {
        Contact c;
        c.userID = QString::fromLatin1(r.id);
        c.nickName = QString::fromUtf8(r.nick);
        c.remark = QString::fromUtf8(r.remark);
        out.append(c);
    }
    return out;
}

// Passes nullopt in the place of the application list, so this call supplies just the loading flag
// and the count of 3. shoot() later uses the same call with a real list.
void setBadge(ProviderContainer* container) {
    FriendRequests* requests = container->read(friendRequestsProvider);
    requests->setState(requests->state().copyWith(std::nullopt, false, 3));
}

// Takes the pictures in sequence, each time putting state into a provider, pausing so the widgets
// can repaint, then grabbing. outDir is taken by value because the coroutine outlives the call
// that starts it; container and router have to stay alive until it ends.
QCoro::Task<> shoot(QString outDir, ProviderContainer* container, Router* router) {
    router->go(QStringLiteral("/contacts"));
    co_await pause(1200ms);
    // Goes in after the pause, once the page has had time to open, so the picture shows the sample
    // friends and not what the page started with.
    container->read(contactsProvider)->setState(ContactsState(sampleFriends(), false, QString()));
    setBadge(container);
    co_await pause(800ms);
    grab(outDir, QStringLiteral("contacts_column"));

    // Searches from the top-level window, so the page is found at any depth below it. The steps
    // after this one dereference the page, hence the early end when there is none.
    auto* page = router->view()->window()->findChild<DesktopContactsPage*>();
    if (!page) {
        std::printf("FAILED no contacts page\n");
        QCoreApplication::quit();
        co_return;
    }
    // The row after a header is the first friend of that letter.
    FriendMenuSheet* sheet = page->openFriendMenu(page->model()->headerRow(QStringLiteral("C")) + 1);
    co_await pause(800ms);
    grab(outDir, QStringLiteral("contacts_friend_menu"));
    // Closes the menu without a choice, so it does not cover the next picture.
    if (sheet) sheet->finish(false);

    // The task is kept but not awaited: the dialog is closed from this same coroutine a few lines
    // down, so waiting here for its answer would block the step that gives it.
    auto remark = page->editRemark(*page->model()->contactAt(page->model()->headerRow(QStringLiteral("Z")) + 1));
    co_await pause(800ms);
    grab(outDir, QStringLiteral("contacts_remark_dialog"));
    if (RemarkDialog* dialog = RemarkDialog::openDialog(page)) dialog->finish(false);

    // The search panel, fed as a finished search would feed it.
    SearchState found;
    found.keyword = QStringLiteral("陈");
    // Matches on the shown name or the nickname, so a friend is found even when a remark hides the
    // nickname. With the sample data this gives two hits, u05 (陈静) and u06 (程序员小陈).
    for (const Contact& c : sampleFriends())
        if (c.displayName().contains(QStringLiteral("陈")) || c.nickName.contains(QStringLiteral("陈")))
            found.matchedContacts.append(c);
    found.messagesHasMore = false;
    // setText() emits textChanged, which could start a real search and replace the prepared
    // result. Blocking the signals fills in the text without that.
    page->searchBar()->field()->blockSignals(true);
    page->searchBar()->field()->setText(QStringLiteral("陈"));
    page->searchBar()->field()->blockSignals(false);
    container->read(searchProvider)->setState(found);
    co_await pause(800ms);
    grab(outDir, QStringLiteral("contacts_search_overlay"));
    // Empties the search state again before moving on to the next page.
    container->read(searchProvider)->setState(SearchState{});

    // "新朋友": two applications waiting and one sent, as a load would leave them.
    router->go(QStringLiteral("/friend_requests"));
    co_await pause(1200ms);
    QList<ContactApplication> applications;
    // Type 1 is an application received, type 2 one sent by the user. The count of 2 set below
    // therefore covers u31 and u32 but not u33.
    for (const auto& [id, nick, wording, type] :
         {std::tuple{"u31", "赵敏", "我是\"赵敏\"", 1}, std::tuple{"u32", "Oliver", "", 1}, std::tuple{"u33", "钱多多", "", 2}}) {
        ContactApplication a;
        a.userID = QString::fromLatin1(id);
        a.nickname = QString::fromUtf8(nick);
        a.addWording = QString::fromUtf8(wording);
        a.type = type;
        applications.append(a);
    }
    FriendRequests* requests = container->read(friendRequestsProvider);
    requests->setState(requests->state().copyWith(applications, false, 2));
    co_await pause(800ms);
    grab(outDir, QStringLiteral("friend_requests"));
    // Ends app.exec() in main(), which would otherwise keep running after the last picture.
    QCoreApplication::quit();
}

}  // namespace

// Private folders are chosen before QApplication and UserStorage come up. The return code is 2
// when no output folder can be had, before a window is created.
int main(int argc, char** argv) {
    test::usePrivateFolders();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velora-shots"));
    const std::optional<QString> folder = test::outputFolder(argc, argv);
    if (!folder) return 2;
    const QString outDir = *folder;
    AppTheme::applyToApplication(&app);
    PlatformUtil::initScreenInfo();
    UserStorage::instance().setHasPromptedNotificationPermission();

    Engine* engine = MultiWindow::instance().createMainWindow();
    engine->window()->setWindowFlag(Qt::FramelessWindowHint);
    auto* root = new QWidget;
    auto* container = new ProviderContainer(root);
    ProviderContainer::setRoot(container);
    ShellNeighbours& neighbours = ShellNeighbours::current();
    // Fixed counts stand in for the live ones; the listener passed in is never called. The 3
    // agrees with the count in setBadge().
    neighbours.conversationUnread = [](ProviderContainer&, QObject*, std::function<void(int)>) { return 12; };
    neighbours.friendRequestUnread = [](ProviderContainer&, QObject*, std::function<void(int)>) { return 3; };
    installContactsListPage();

    // Routes are registered before AppRouter::config() is read, since the Router is built from
    // that configuration.
    registerDesktopShellRoutes();
    registerChatRoutes();
    registerContactsRoutes();
    RouterConfig config = AppRouter::config();
    config.initialLocation = QStringLiteral("/conversation");
    auto* router = new Router(config, root);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->view());
    engine->setRoot(root);

    // The coroutine runs at once up to its first pause and needs the event loop from exec() to go
    // on. The task is held in a local that lives until exec() returns.
    auto run = shoot(outDir, container, router);
    return app.exec();
}
