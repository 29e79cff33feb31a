#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace velora {

// A handler on the whole keyboard of one window: sees every key press that
// reaches the window, whichever view has the focus. Escape runs `onEscape`
// and is taken; every other key is passed on. Ends with its owner.
class EscapeKeyHandler : public QObject {
public:
    EscapeKeyHandler(QWidget* owner, std::function<void()> onEscape);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
    std::function<void()> onEscape_;
};

}  // namespace velora
