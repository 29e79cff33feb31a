#pragma once

#include "platform/clock/clock.h"

#include <QEasingCurve>
#include <QWidget>

#include <optional>

namespace velora {

// Wraps a message row and flashes it light orange when it becomes
// highlighted: the colour fades from 50 % to nothing in one second, slowly
// at first. A row created highlighted keeps the colour at 50 % until the
// flag is cleared. Time comes from the injectable clock.
class HighlightAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Ms kDuration{1000};
    static constexpr double kStartOpacity = 0.5;

    HighlightAnimation(QWidget* child, bool highlighted, QWidget* parent = nullptr);
    ~HighlightAnimation() override;

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    QWidget* child() const { return child_; }
    // The controller's position, 0 to 1.
    double progress() const;
    // The opacity of the colour now; 0 when not highlighted.
    double overlayOpacity() const;

    // The ease-in curve of the fade: cubic Bézier (0.55, 0.055), (0.675, 0.19).
    static QEasingCurve fadeCurve();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void runForward();
    void reset();

    QWidget* child_;
    bool highlighted_;
    QEasingCurve curve_;
    double startProgress_ = 0;
    std::optional<qint64> runStartMs_;  // set while the controller runs
    std::optional<ClockTimer> frames_;
};

}  // namespace velora
