/*
 * Puts the settings router's view into a plain widget and ties that widget to the Engine hosting
 * it. The constructor, showEvent and ParentChange each try attachToEngine, because an engine may
 * not be found until the widget sits in its window. Escape and the engine's closeRequested both
 * end in closeWindow, which tells the main window first and hides afterwards.
 */
#include "app/windows/settings_app.h"

#include "platform/router/settings_routes.h"
#include "app/windows/window_keys.h"
#include "platform/router/router.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"

#include <QEvent>
#include <QVBoxLayout>

namespace velora {

SettingsApp::SettingsApp(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("SettingsApp"));
    router_ = new Router(SettingsRoutes::config(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router_->view());
    new EscapeKeyHandler(this, [this]() { closeWindow(); });
    attachToEngine();
}

SettingsApp::~SettingsApp() = default;


void SettingsApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attachToEngine();
}

bool SettingsApp::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) attachToEngine();
    return QWidget::event(event);
}

void SettingsApp::attachToEngine() {
    if (attached_) return;
    Engine* engine = Engine::forWidget(this);
    if (!engine) return;
    // Set only once an engine is found, so failed tries can be repeated but closeRequested is
    // connected once.
    attached_ = true;
    engine->setTitle(QStringLiteral("设置"));
    // The close button arrives here: closing the window is refused.
    connect(engine, &Engine::closeRequested, this, [this]() { closeWindow(); });
}

QCoro::Task<> SettingsApp::closeWindow() {
    if (closing_) co_return;
    // Set before the first wait, so a second Escape during it returns at once.
    closing_ = true;
    // The engine can go away during either wait, hence the null checks after them.
    const QPointer<Engine> engine(Engine::forWidget(this));
    if (const auto mainId = DesktopWindowManager::instance().mainWindowId()) {
        auto telling = WindowController(*mainId).invokeMethod(QStringLiteral("windowClosed"),
                                                              windowTypeName(WindowType::settings));
        co_await telling;  // a failure (main window gone) keeps nobody from hiding
    }
    if (!engine) co_return;
    auto hiding = MultiWindow::instance().hide(engine->id());
    co_await hiding;
    if (engine) engine->hide();
}

}  // namespace velora
