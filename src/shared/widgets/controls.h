#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QPainter;
class QPushButton;
class QTimer;

namespace velora {

// A small turning arc that shows work in progress; it turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(const QColor& color, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(size_, size_); }

    // The arc itself, turned by `angle` degrees, inside `rect`.
    static void paintArc(QPainter& painter, const QRectF& rect, const QColor& color, qreal stroke, int angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int size_;
    int angle_ = 0;
    QTimer* timer_;
};

// A round selection mark: a grey ring, or a blue disc with a white tick.
class SelectionMark : public QWidget {
    Q_OBJECT
public:
    explicit SelectionMark(int size = 20, QWidget* parent = nullptr);
    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    QSize sizeHint() const override { return QSize(size_, size_); }

    // Draws the mark into `rect` (also for list delegates).
    static void paintMark(QPainter& painter, const QRectF& rect, bool checked, bool enabled = true);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    bool checked_ = false;
};

// An on/off switch: a rounded track with a white knob, blue when on. A
// checkable button: clicks toggle it and emit toggled().
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(44, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The white search field of the list pages (36 high) beside its round "×"
// clear button, which starts hidden; named `name` and `name` + "Clear". The
// row has the pages' side margins.
struct ClearableSearchRow {
    QHBoxLayout* row = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* clear = nullptr;
};
ClearableSearchRow clearableSearchRow(QWidget* parent, const QString& name, const QString& hint);

}  // namespace velora
