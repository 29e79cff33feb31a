#pragma once

#include "platform/windows/method_call.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

namespace velora {

// One window of the process and what belongs to it alone: its top-level
// widget, the root view inside it, its method handler and the native
// channels registered on it. Engines are created by MultiWindow and never end
// while the program runs: closing a window hides it.
class Engine : public QObject {
    Q_OBJECT
public:
    ~Engine() override;

    QString id() const { return id_; }
    // The creation-argument text; empty for the main window.
    QString arguments() const { return arguments_; }
    bool isMain() const { return main_; }

    // The top-level widget. Hidden until someone shows it; closing it by the
    // window manager is refused and reported as closeRequested().
    QWidget* window() const;
    // The view filling the window (owned by the window); replaces the earlier one.
    void setRoot(QWidget* root);
    QWidget* root() const { return root_; }

    // Receives the window method calls addressed to this window.
    void setMethodHandler(MethodHandler handler) { handler_ = std::move(handler); }
    const MethodHandler& methodHandler() const { return handler_; }

    // Native channels of this engine (the host's side). An empty handler removes it.
    void setChannelHandler(const QString& channel, MethodHandler handler);
    MethodHandler channelHandler(const QString& channel) const { return channels_.value(channel); }

    // Window operations on this engine's own window.
    void show();
    void hide();
    // Shows the window if hidden, brings it to the front and gives it the focus.
    void focus();
    // Centres the window on its screen's available area.
    void center();
    bool isVisible() const;
    void setTitle(const QString& title);
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const;
    bool isMaximized() const;
    bool isMinimized() const;
    void unmaximize();
    void setMinimumSize(const QSize& size);
    void setSize(const QSize& size);
    // Starts moving the window with the pointer (the windows have no title bar).
    bool startDragging();

    // The engine whose window holds `widget` (a dialog counts for its parent's window).
    static Engine* forWidget(const QWidget* widget);

Q_SIGNALS:
    // The user asked the window manager to close the window; it stays open.
    void closeRequested();

private:
    friend class MultiWindow;
    Engine(QString id, QString arguments, bool main);

    QString id_;
    QString arguments_;
    bool main_;
    std::unique_ptr<QWidget> window_;
    QPointer<QWidget> root_;
    MethodHandler handler_;
    QHash<QString, MethodHandler> channels_;
};

}  // namespace velora
