#include "platform/windows/engine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace velora {

namespace {
// The top-level widget of an engine.
class EngineWindow final : public QWidget {
public:
    explicit EngineWindow(Engine* engine) : engine_(engine) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    Engine* engine() const { return engine_; }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Hiding deactivates the window's widgets. When the window system
        // hands the focus straight back to it (a window hidden and shown
        // again at once: after signing in, on a change of its flags), the
        // focus never left it as far as the toolkit knows, so no activation
        // follows: no field would show its caret or take a click's focus.
        // Active again, as the window system has it; a focus that went
        // elsewhere meanwhile is reported later and deactivates it again.
        if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
            QApplication::setActiveWindow(this);
    }

    void closeEvent(QCloseEvent* event) override {
        // Closing is prevented: the window's application decides what a close means.
        event->ignore();
        if (engine_) Q_EMIT engine_->closeRequested();
    }

private:
    QPointer<Engine> engine_;
};
}  // namespace

Engine::Engine(QString id, QString arguments, bool main)
    : id_(std::move(id)), arguments_(std::move(arguments)), main_(main), window_(std::make_unique<EngineWindow>(this)) {
    window_->setObjectName(QStringLiteral("engine-window-") + id_);
}

Engine::~Engine() = default;

QWidget* Engine::window() const { return window_.get(); }

void Engine::setRoot(QWidget* root) {
    if (root == root_) return;
    if (root_) root_->deleteLater();
    root_ = root;
    if (root) window_->layout()->addWidget(root);
}

void Engine::setChannelHandler(const QString& channel, MethodHandler handler) {
    if (handler)
        channels_.insert(channel, std::move(handler));
    else
        channels_.remove(channel);
}

void Engine::show() { window_->show(); }

void Engine::hide() { window_->hide(); }

void Engine::focus() {
    if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void Engine::center() {
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

bool Engine::isVisible() const { return window_->isVisible(); }

void Engine::setTitle(const QString& title) { window_->setWindowTitle(title); }

void Engine::setBackgroundColor(const QColor& color) {
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, color);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
}

QColor Engine::backgroundColor() const { return window_->palette().color(QPalette::Window); }

bool Engine::isMaximized() const { return window_->isMaximized(); }

bool Engine::isMinimized() const { return window_->isMinimized(); }

void Engine::unmaximize() {
    if (!window_->isMaximized()) return;
    if (window_->isVisible())
        window_->showNormal();
    else
        window_->setWindowState(window_->windowState() & ~Qt::WindowMaximized);
}

void Engine::setMinimumSize(const QSize& size) { window_->setMinimumSize(size); }

void Engine::setSize(const QSize& size) { window_->resize(size); }

bool Engine::startDragging() {
    QWindow* handle = window_->windowHandle();
    return handle && handle->startSystemMove();
}

Engine* Engine::forWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* ew = dynamic_cast<const EngineWindow*>(w)) return ew->engine();
    }
    return nullptr;
}

}  // namespace velora
