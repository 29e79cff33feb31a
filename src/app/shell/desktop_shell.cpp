#include "app/shell/desktop_shell.h"

#include "platform/router/app_router.h"
#include "app/shell/desktop_shell_rules.h"
#include "shared/services/escape_interceptor.h"
#include "shared/services/search_focus_controller.h"
#include "shared/services/shell_neighbours.h"
#include "platform/async/next_frame.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/windows/engine.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_util.h"
#include "shared/utils/platform_util.h"
#include "shared/widgets/custom_title_bar.h"
#include "app/shell/desktop_empty_placeholder.h"
#include "app/shell/desktop_tab_column.h"
#include "shared/preferences/font_size_provider.h"
#include "shared/widgets/shell_assets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QWindow>
#include <QVBoxLayout>

#include <cmath>

namespace velora {

namespace {
// The row under the title bar; it tells the shell its width.
class ShellRow : public QWidget {
public:
    explicit ShellRow(std::function<void()> resized, QWidget* parent) : QWidget(parent), resized_(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (resized_) resized_();
    }

private:
    std::function<void()> resized_;
};

// Window operations through the window's engine, or on the widget itself
// where it has none (a window built outside the multi-window hub).
void restoreWorkingWindow(QWidget* window) {
    Engine* engine = Engine::forWidget(window);
    const QSize size = DesktopShell::workingSize();
    const QSize minimum = DesktopShell::minimumWindowSize();
    if (engine) {
        engine->unmaximize();
        engine->setSize(size);
        engine->setMinimumSize(minimum);
        engine->center();
        engine->focus();
        return;
    }
    if (window->isMaximized()) window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    window->resize(size);
    window->setMinimumSize(minimum);
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

QSize DesktopShell::workingSize() {
    return PlatformUtil::scaledSize(kWorkingDesign.width(), kWorkingDesign.height(), kWorkingFloor.width(),
                                    kWorkingFloor.height());
}

QSize DesktopShell::minimumWindowSize() {
    return PlatformUtil::scaledSize(kMinimumDesign.width(), kMinimumDesign.height(), kMinimumFloor.width(),
                                    kMinimumFloor.height());
}

std::function<void()> DesktopShell::registerEscapeInterceptor(std::function<bool()> interceptor) {
    return EscapeInterceptor::registerInterceptor(std::move(interceptor));
}

bool DesktopShell::hasEscapeInterceptor() { return EscapeInterceptor::isRegistered(); }

DesktopShell::DesktopShell(Router& router, ProviderContainer* container, QWidget* parent)
    : ShellFrame(parent), router_(&router), container_(container) {
    initShellAssets();
    setObjectName(QStringLiteral("desktopShell"));
    if (!container_) {
        Log::w(QStringLiteral("DesktopShell: no state container in the window; the shell keeps its own"));
        container_ = new ProviderContainer(this);
    }
    searchFocus_ = new SearchFocusController(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new CustomTitleBar(QStringLiteral("Velora"), true, this);
    column->addWidget(titleBar_);

    row_ = new ShellRow([this]() { applyWidthRule(); }, this);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tabColumn_ = new DesktopTabColumn(*container_, router_, row_);
    row->addWidget(tabColumn_);
    listColumn_ = new QWidget(row_);
    listColumn_->setObjectName(QStringLiteral("desktopListColumn"));
    auto* listLayout = new QVBoxLayout(listColumn_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    row->addWidget(listColumn_);
    // The column follows the text scale as it follows the window's width.
    container_->watch(fontSizeProvider, this, [this](FontSizeNotifier*) { applyWidthRule(); });
    content_ = new QStackedWidget(row_);
    content_->setObjectName(QStringLiteral("desktopContentPane"));
    row->addWidget(content_, 1);
    column->addWidget(row_, 1);

    connect(router_, &Router::locationChanged, this, [this]() { refresh(); });
    refresh();

    // The rest of entering waits until the router has put the frame into its window.
    microtask(this, [this]() { enter(); });
}

DesktopShell::~DesktopShell() {
    if (screenListener_) PlatformUtil::removeScreenChangedListener(screenListener_);
    qApp->removeEventFilter(this);
}

void DesktopShell::enter() {
    restoreWorkingWindow(window());
    const QPointer<DesktopShell> self(this);
    // Any change of the screens brings back the working size, whatever size
    // the user gave the window.
    screenListener_ = PlatformUtil::addScreenChangedListener([self]() {
        if (!self) return;
        if (Engine* engine = Engine::forWidget(self))
            engine->setSize(workingSize());
        else
            self->window()->resize(workingSize());
    });
    qApp->installEventFilter(this);
    afterNextFrame(this, [self]() {
        if (self) NotificationUtil::maybePromptNotificationPermission(QPointer<QWidget>(self.data()));
    });
}

DesktopEmptyPlaceholder* DesktopShell::placeholder(DesktopTabType type) {
    auto& slot = placeholders_[type == DesktopTabType::conversation ? 0 : 1];
    if (!slot) {
        slot = new DesktopEmptyPlaceholder(type, container_, content_);
        content_->addWidget(slot);
    }
    return slot;
}

void DesktopShell::showPage(QWidget* page) {
    page_ = page;
    if (page && content_->indexOf(page) < 0) content_->addWidget(page);
    refresh();
}

void DesktopShell::refresh() {
    if (!router_) return;
    const QString path = router_->currentPath();
    const auto from = router_->currentState().queryParameter(QStringLiteral("from"));

    // The list column: rebuilt only when it switches between the two lists.
    const DesktopTabType kind = shell_rules::listColumnFor(path, from);
    if (!listBuilt_ || kind != listKind_) {
        listBuilt_ = true;
        listKind_ = kind;
        if (listPage_) {
            listPage_->hide();
            listPage_->deleteLater();
        }
        searchFocus_->attach(nullptr);
        const ShellNeighbours& n = ShellNeighbours::current();
        listPage_ = kind == DesktopTabType::conversation ? n.buildConversationList(*container_, searchFocus_)
                                                         : n.buildContactsList(*container_, searchFocus_);
        listColumn_->layout()->addWidget(listPage_);
    }

    // The content pane: the placeholder on the two list locations, else the page.
    if (const auto type = shell_rules::placeholderFor(path))
        content_->setCurrentWidget(placeholder(*type));
    else if (page_ && content_->indexOf(page_) >= 0)
        content_->setCurrentWidget(page_);
}

void DesktopShell::applyWidthRule() {
    const double available = row_->width();
    const bool shown = shell_rules::isListColumnShown(available, minimumWindowSize().width());
    const double textScale = container_->read(fontSizeProvider)->state();
    if (shown) listColumn_->setFixedWidth(int(std::floor(shell_rules::listColumnWidth(available, textScale))));
    listColumn_->setVisible(shown);
}

bool DesktopShell::isOurs(const QWindow* handle) const {
    const QWindow* mine = window()->windowHandle();
    // Menus opened from the window count as the window's own. A dialog of
    // its own window (Qt's file dialog, a message box) takes its keys itself:
    // one Escape closes it and nothing behind it.
    return handle && mine &&
           (handle == mine || (handle->type() == Qt::Popup && handle->transientParent() == mine));
}

bool DesktopShell::eventFilter(QObject* watched, QEvent* event) {
    // Every key press reaches the native window once, before any view: the
    // shell sees it there, whichever view has the focus.
    if (event->type() != QEvent::KeyPress) return false;
    auto* handle = qobject_cast<QWindow*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!handle || key->isAutoRepeat() || !isOurs(handle)) return false;
    return handleKey(key);
}

bool DesktopShell::handleKey(QKeyEvent* event) {
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        // A dialog over the window keeps the keys: the key is its own when
        // one of its views has them, else it does nothing. Nothing behind
        // the dialog takes them.
        if (QWidget* dialog = topOverlay()) {
            QWidget* holder = QApplication::focusWidget();
            return !(holder && (holder == dialog || dialog->isAncestorOf(holder)));
        }
        // Whichever view has the keys, the chat's input box included: the
        // search field takes them, and no view sees the key.
        searchFocus_->focusSearchBar();
        return true;
    }
    if (event->key() == Qt::Key_Escape) return handleEscape();
    return false;
}

bool DesktopShell::handleEscape() {
    // 0. A menu of Qt's own (a field's edit menu, a drop-down list) lies over
    //    everything else: it takes the key and closes itself, and nothing
    //    under it changes (the search field keeps its text and focus).
    if (QWidget* popup = QApplication::activePopupWidget(); popup && isOurs(popup->windowHandle())) return false;
    // 1. Whoever registered for Escape first.
    if (EscapeInterceptor::intercept()) return true;
    // 2. Leaving the search field clears the search.
    if (searchFocus_->hasFocus()) {
        ShellNeighbours::current().clearGlobalSearch(*container_);
        searchFocus_->unfocus();
        return true;
    }
    if (!router_) return false;
    const QString path = router_->currentPath();
    // 3. Away from the chat, the open conversation is forgotten; a page over
    //    a chat (a profile from its avatar) goes back to it, which stays open.
    if (shell_rules::escapeClearsOpenConversation(path, router_->stackLocations()))
        ShellNeighbours::current().clearOpenConversation(*container_);
    // 4. An open dialog or top-level page closes first ...
    if (popRootNavigator()) return false;
    // 5. ... else the shell's own page goes back.
    if (shell_rules::escapePopsShellPage(path)) router_->pop();
    return false;
}

QWidget* DesktopShell::topOverlay() const {
    QWidget* top = window();
    const QObjectList children = top->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (!w || w->isWindow() || !w->isVisible() || w->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        if (w == this || w->isAncestorOf(this)) continue;
        if (top->layout() && top->layout()->indexOf(w) >= 0) continue;
        // A dialog spreads its barrier over the whole window.
        if (w->geometry().contains(top->rect())) return w;
    }
    return nullptr;
}

bool DesktopShell::popRootNavigator() {
    if (QWidget* dialog = topOverlay()) {
        dialog->close();
        return true;
    }
    if (router_ && router_->view() && router_->view()->currentWidget() != this && router_->canPop()) {
        router_->pop();
        return true;
    }
    return false;
}

void registerDesktopShellRoutes() {
    AppRouter::registerShell([](Router& router) -> ShellFrame* {
        ProviderContainer* container = ProviderContainer::of(router.view());
        return new DesktopShell(router, container ? container : ProviderContainer::root());
    });
    // Their pages never show: the shell's list column and placeholder stand in.
    const PageBuilder unseen = [](const RouteState&) -> QWidget* { return new QWidget; };
    AppRouter::registerShellRoute(
        Route::page(QStringLiteral("/conversation"), QStringLiteral("conversation"), PageKind::Plain, unseen));
    AppRouter::registerShellRoute(
        Route::page(QStringLiteral("/contacts"), QStringLiteral("contacts"), PageKind::Plain, unseen));
}

}  // namespace velora
