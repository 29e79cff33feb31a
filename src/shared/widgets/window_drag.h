#pragma once

class QMouseEvent;
class QWidget;

namespace velora {

// Moves a frameless window by a drag on one of its widgets. The widget hands
// its mouse events over: a left press inside its drag area arms the drag, the
// first move after that gives the move to the window system, and a release
// disarms it.
class WindowDrag {
public:
    void press(QMouseEvent* event, bool inDragArea);
    void move(QWidget* widget, QMouseEvent* event);
    void release(QMouseEvent* event);

private:
    bool armed_ = false;
};

}  // namespace velora
