#pragma once

#include <QWidget>

namespace velora {

// The stepped font-scale rules of the slider: eleven values 0.7 + 0.09 × k.
namespace font_scale_steps {
inline constexpr double kMin = 0.7;
inline constexpr double kMax = 1.6;
inline constexpr double kStep = 0.09;
inline constexpr double kThreshold = 0.001;

// The value under the fraction `t` of the track (clamped to 0 … 1), snapped to
// the nearest step (halves away from zero).
double valueAt(double t);
// Where a value sits on the track, 0 … 1 (values outside the range sit at
// the nearest end).
double fractionOf(double scale);
// "标准" is highlighted near the standard scale.
bool isStandard(double scale);
}  // namespace font_scale_steps

// A stepped slider over the font scale with the labels "小", "标准" and "大".
// A drag moves only the local value and reports it once, when it ends; a tap
// reports the value under it, also when it did not change.
class FontSizeSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTrackHeight = 40;
    static constexpr int kInset = 14;
    static constexpr QRgb kAccent = 0xFF3D8FED;

    explicit FontSizeSlider(double scale, QWidget* parent = nullptr);

    double value() const { return value_; }
    // A scale passed from outside (applied or changed elsewhere); taken only
    // when it differs from the previously passed one.
    void setScale(double scale);
    bool standardHighlighted() const { return font_scale_steps::isStandard(value_); }
    // The x (in widget coordinates) of the fraction `t` of the track.
    int xAt(double t) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

Q_SIGNALS:
    void changeRequested(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double innerWidth() const;
    void moveTo(double x);

    double value_;
    double passed_;
    bool pressed_ = false;
    bool dragging_ = false;
    int pressX_ = 0;
};

}  // namespace velora
