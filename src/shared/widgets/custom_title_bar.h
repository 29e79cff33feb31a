#pragma once

#include "shared/widgets/window_drag.h"

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace velora {
class WindowControls;
}

namespace velora {

// The bar at the top of the frameless main window: the product name, where a
// drag moves the window and a double-click maximises or restores it, the pin
// button that keeps the window above others, and the window's minimise,
// maximise and close buttons. Its metrics grow with the user's font scale
// (never below 1).
class CustomTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit CustomTitleBar(QString title, bool showPin = true, QWidget* parent = nullptr);

    bool isPinned() const { return pinned_; }
    QToolButton* pinButton() const { return pin_; }
    QLabel* titleLabel() const { return title_; }
    WindowControls* windowControls() const { return controls_; }
    double scale() const { return scale_; }
    void setFontScale(double fontScale);

    // Whether the top-level window of `widget` stays above other windows.
    static bool isAlwaysOnTop(const QWidget* widget);
    static void setAlwaysOnTop(QWidget* widget, bool onTop);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTitle();
    bool isDragArea(qreal x) const;
    void togglePin();
    void showPinState();
    void applyMetrics();

    QString fullTitle_;
    QLabel* title_;
    QWidget* left_;
    QToolButton* pin_ = nullptr;
    WindowControls* controls_ = nullptr;
    bool pinned_ = false;
    WindowDrag drag_;
    double scale_ = 1.0;
};

}  // namespace velora
