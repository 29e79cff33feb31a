#pragma once

#include "shared/widgets/window_drag.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace velora {
class WindowControls;
}

namespace velora {

// The 60-pixel strip across the top of an account page. The window has no
// title bar: a drag anywhere in the strip except 50 pixels at each side moves
// it. With `onBack`, a back arrow sits at the left edge; the window's minimise
// and close buttons sit in the top-right corner.
class AuthTopStrip : public QWidget {
    Q_OBJECT
public:
    explicit AuthTopStrip(std::function<void()> onBack = {}, QWidget* parent = nullptr);

    QToolButton* backButton() const { return back_; }
    WindowControls* windowControls() const { return controls_; }
    // Whether a press at `x` may start moving the window.
    bool isDragArea(int x) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* back_ = nullptr;
    WindowControls* controls_ = nullptr;
    WindowDrag drag_;
};

}  // namespace velora
