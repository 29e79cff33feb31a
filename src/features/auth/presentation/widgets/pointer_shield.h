#pragma once

#include <QWidget>

namespace velora {

// A see-through cover over its parent that swallows pointer input while it
// is shown (a form that ignores taps while it is busy). Follows the parent's
// size.
class PointerShield : public QWidget {
    Q_OBJECT
public:
    explicit PointerShield(QWidget* parent);
    void setActive(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace velora
