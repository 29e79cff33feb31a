#pragma once

#include "platform/router/route.h"
#include "app/shell/desktop_tab_type.h"

#include <QKeyEvent>
#include <QPointer>
#include <QStackedWidget>

#include <functional>

class QWindow;

namespace velora {

class CustomTitleBar;
class DesktopEmptyPlaceholder;
class DesktopTabColumn;
class ProviderContainer;
class Router;
class SearchFocusController;

// The frame of the signed-in main window around every page of the shell
// route: the title bar, the tab column, the list column (conversations or
// contacts, by the location) and the content pane with the routed page, or
// the placeholder on "/conversation" and "/contacts". It gives the window its
// working size when it starts and again on every screen change, and owns the
// window's keys: Control+F focuses the list's search field (unless a dialog
// covers the window, which keeps the keys), Escape runs the chain of the
// interceptor, the search field, the open conversation, an open dialog or
// top-level page, and the shell's own page.
class DesktopShell : public ShellFrame {
    Q_OBJECT
public:
    // Design sizes (for a 1920 × 1080 screen) with their lower limits.
    static constexpr QSize kWorkingDesign{968, 711};
    static constexpr QSize kWorkingFloor{700, 500};
    static constexpr QSize kMinimumDesign{700, 500};
    static constexpr QSize kMinimumFloor{400, 300};

    // `container`: the window's state container (one of the shell's own when null).
    DesktopShell(Router& router, ProviderContainer* container, QWidget* parent = nullptr);
    ~DesktopShell() override;

    void showPage(QWidget* page) override;

    // Puts `interceptor` into the process-wide Escape slot (replacing any
    // earlier one); the answer empties the slot only while it still holds
    // this interceptor. An interceptor that took the key returns true.
    static std::function<void()> registerEscapeInterceptor(std::function<bool()> interceptor);
    static bool hasEscapeInterceptor();

    // The window sizes of the shell for the present screen.
    static QSize workingSize();
    static QSize minimumWindowSize();

    SearchFocusController* searchFocus() const { return searchFocus_; }
    CustomTitleBar* titleBar() const { return titleBar_; }
    DesktopTabColumn* tabColumn() const { return tabColumn_; }
    QWidget* listColumn() const { return listColumn_; }
    // The list the list column holds, and its page.
    DesktopTabType listKind() const { return listKind_; }
    QWidget* listPage() const { return listPage_; }
    QWidget* contentPane() const { return content_; }
    // What the content pane shows now (a placeholder or the routed page).
    QWidget* currentContent() const { return content_->currentWidget(); }
    DesktopEmptyPlaceholder* placeholder(DesktopTabType type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enter();
    void refresh();
    void applyWidthRule();
    bool handleKey(QKeyEvent* event);
    bool handleEscape();
    bool popRootNavigator();
    QWidget* topOverlay() const;
    bool isOurs(const QWindow* handle) const;

    QPointer<Router> router_;
    QPointer<ProviderContainer> container_;
    SearchFocusController* searchFocus_;
    CustomTitleBar* titleBar_;
    QWidget* row_;
    DesktopTabColumn* tabColumn_;
    QWidget* listColumn_;
    QWidget* listPage_ = nullptr;
    DesktopTabType listKind_ = DesktopTabType::conversation;
    bool listBuilt_ = false;
    QStackedWidget* content_;
    QPointer<QWidget> page_;
    QPointer<DesktopEmptyPlaceholder> placeholders_[2];
    int screenListener_ = 0;
};

// Registers the shell's frame and its two list locations, "/conversation" and
// "/contacts", with the app router. Their routed pages are never shown (the
// placeholder stands in the content pane); the features' own route functions
// replace them by name when they register theirs.
void registerDesktopShellRoutes();

}  // namespace velora
