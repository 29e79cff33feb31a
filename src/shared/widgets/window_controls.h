#pragma once

#include <QFlags>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace velora {

// The minimise, maximise/restore and close buttons at the right end of a
// frameless window's title bar, where Linux desktops put them. Close asks the
// window to close (its application decides what that means: the main window
// hides); the maximise button shows "还原" while the window is maximised.
class WindowControls : public QWidget {
    Q_OBJECT
public:
    enum Button { minimizeButton = 0x1, maximizeButton = 0x2, closeButton = 0x4 };
    Q_DECLARE_FLAGS(Buttons, Button)

    explicit WindowControls(Buttons buttons, QWidget* parent = nullptr);

    QToolButton* minimize() const { return minimize_; }
    QToolButton* maximize() const { return maximize_; }
    QToolButton* close() const { return close_; }
    // Each button is `width` × `height` pixels.
    void setButtonSize(int width, int height);

    // Maximises the top-level window of `widget`, or restores it when maximised.
    static void toggleMaximized(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showMaximizeState();

    QToolButton* minimize_ = nullptr;
    QToolButton* maximize_ = nullptr;
    QToolButton* close_ = nullptr;
    QPointer<QWidget> watched_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WindowControls::Buttons)

// Gives a frameless top-level `window` edges and corners that resize it with
// the mouse (through the window manager), hidden while the window is maximised.
void installResizeEdges(QWidget* window);

}  // namespace velora
