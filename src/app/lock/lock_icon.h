#pragma once

#include <QWidget>

namespace velora {

// A padlock drawn in place of a missing image: the body and the shackle in
// the given colour, sized to the widget.
class LockIcon : public QWidget {
    Q_OBJECT
public:
    explicit LockIcon(int size, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A small turning arc shown while something is being worked on.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int angle_ = 0;
    int timer_ = 0;
};

}  // namespace velora
