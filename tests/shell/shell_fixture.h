#pragma once

#include "platform/router/app_router.h"
#include "app/shell/desktop_shell.h"
#include "shared/services/search_focus_controller.h"
#include "shared/services/shell_neighbours.h"
#include "core/storage/user_storage.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/platform_util.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace velora::test {

// The unread counts the shell shows, as holders of the window's container
// that a test sets.
class CountNotifier : public Notifier<int> {
public:
    CountNotifier() : Notifier<int>(0) {}
    void set(int value) { setState(value); }
};
// Inline makes this one object for all sources that include the header. It only describes how to
// build the holder; the count lives in a container, so it starts at 0 in each test's window.
inline const Provider<CountNotifier> conversationUnreadHolder{QStringLiteral("testConversationUnread"),
                                                              [](ProviderContainer&) { return new CountNotifier; }};
inline const Provider<CountNotifier> friendRequestUnreadHolder{QStringLiteral("testFriendRequestUnread"),
                                                               [](ProviderContainer&) { return new CountNotifier; }};

// What the shell asked of its neighbours, in order.
struct Recorder {
    QStringList calls;
    // Read by the shell as the current conversation. A test may set it, and the clear hook empties
    // it.
    QString openConversation;
    // Turns null by itself when the page that owns the field is destroyed.
    QPointer<QLineEdit> searchField;
};

// Makes a hook that does two things in one call: it subscribes the watcher to later changes and
// returns the count as it is now. The holder is captured by reference and must outlive the hook,
// which the namespace-level holders do.
inline ShellNeighbours::CountWatch watchHolder(const Provider<CountNotifier>& holder) {
    return [&holder](ProviderContainer& c, QObject* watcher, std::function<void(int)> onChange) {
        return c.watch(holder, watcher, [onChange](CountNotifier* n) { onChange(n->state()); })->state();
    };
}

// A main window with its state container and the app router, whose table
// holds the shell and a few plain pages named after their routes.
class ShellFixture : public ::testing::Test {
protected:
    QWidget* window = nullptr;
    ProviderContainer* container = nullptr;
    Router* router = nullptr;
    Recorder rec;

    void SetUp() override {
        PlatformUtil::resetForTest();
        // A fixed screen keeps sizes derived from it the same on every machine. The reader has to
        // be in place before the screen information is initialised.
        PlatformUtil::setScreenReader([]() { return std::optional<QSize>(QSize(1920, 1080)); });
        PlatformUtil::initScreenInfo();
        // Marks the notification permission as already prompted for.
        UserStorage::instance().setHasPromptedNotificationPermission();

        ShellNeighbours::reset();
        ShellNeighbours& n = ShellNeighbours::current();
        n.conversationUnread = watchHolder(conversationUnreadHolder);
        n.friendRequestUnread = watchHolder(friendRequestUnreadHolder);
        n.currentConversationId = [this](ProviderContainer&) { return rec.openConversation; };
        // Clears the id as well as recording the call, so the shell's next question about the open
        // conversation gets an empty answer.
        n.clearCurrentConversation = [this](ProviderContainer&) {
            rec.calls << QStringLiteral("clearConversation");
            rec.openConversation.clear();
        };
        n.clearSearch = [this](ProviderContainer&) { rec.calls << QStringLiteral("clearSearch"); };
        n.conversationListPage = [this](ProviderContainer&, SearchFocusController* search) {
            return listPage(QStringLiteral("conversationList"), search);
        };
        n.contactsListPage = [this](ProviderContainer&, SearchFocusController* search) {
            return listPage(QStringLiteral("contactsList"), search);
        };

        // Registrations outlive a single test, so the table is emptied before it is filled.
        AppRouter::clearRegistrations();
        registerDesktopShellRoutes();
        for (const char* route : {"/chat", "/user_detail/:userId", "/system_notifications", "/groups", "/profile"}) {
            const QString path = QString::fromLatin1(route);
            // Takes the first path segment as the name: "/user_detail/:userId" gives
            // "user_detail", and its page is then called "user_detailPage".
            const QString name = path.mid(1).section(QLatin1Char('/'), 0, 0);
            AppRouter::registerShellRoute(Route::page(path, name, PageKind::Plain, namedPage(name)));
        }
        AppRouter::registerRoute(
            Route::page(QStringLiteral("/login"), QStringLiteral("login"), PageKind::Plain, namedPage("login")));
        AppRouter::registerRoute(
            Route::page(QStringLiteral("/about"), QStringLiteral("about"), PageKind::Standard, namedPage("about")));

        window = new QWidget;
        container = new ProviderContainer(window);
        // Read after the registrations above, so that it includes them.
        RouterConfig config = AppRouter::config();
        // Starting on the login page puts off building the shell until the window is shown and the
        // fixture goes to the conversation.
        config.initialLocation = QStringLiteral("/login");
        config.navigatorKey = nullptr;
        router = new Router(config, window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        window->show();
        go(QStringLiteral("/conversation"));
        // The shell resizes its window after it appears, so tests begin only once the working size
        // is reached. A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(waitUntil([this] { return shell() && shell()->window()->size() == DesktopShell::workingSize(); }));
    }

    void TearDown() override {
        // The router is also a child of the window, and deleting it first takes it off the
        // window's list. Left to the window, it would go after the container, which was added
        // earlier.
        delete router;
        delete window;
        AppRouter::clearRegistrations();
        ShellNeighbours::reset();
        PlatformUtil::resetForTest();
    }

    // The name is captured by value because the builder runs later, when the route is opened.
    static PageBuilder namedPage(const QString& name) {
        return [name](const RouteState&) -> QWidget* {
            auto* page = new QWidget;
            page->setObjectName(name + QStringLiteral("Page"));
            return page;
        };
    }

    // Stands in for a list page of a neighbour. Its field is attached to the shell's search
    // controller and remembered in the recorder, so the latest page built is the one a test sees.
    QWidget* listPage(const QString& name, SearchFocusController* search) {
        auto* page = new QWidget;
        page->setObjectName(name);
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("searchField"));
        (new QVBoxLayout(page))->addWidget(field);
        search->attach(field);
        rec.searchField = field;
        return page;
    }

    // Searched anew at each call and null while no shell is in the view, which the wait in SetUp
    // allows for.
    DesktopShell* shell() const { return router->view()->findChild<DesktopShell*>(); }
    CountNotifier* conversationUnread() const { return container->read(conversationUnreadHolder); }
    CountNotifier* friendRequestUnread() const { return container->read(friendRequestUnreadHolder); }

    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void go(const QString& location) {
        router->go(location);
        settle();
    }
    void push(const QString& location) {
        router->push(location);
        settle();
    }
    // A key press as the user makes it: through the native window to the
    // view with the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The native window handle exists because SetUp has shown the window. Sending the key
        // there lets shortcuts and focus take part, which a key sent straight to a widget could
        // bypass.
        QTest::keyClick(window->windowHandle(), static_cast<Qt::Key>(key), modifiers);
        settle();
    }
};

}  // namespace velora::test
