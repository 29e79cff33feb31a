/*
 * Fades a coloured overlay behind a wrapped row, driven by elapsed clock time. Setting the flag
 * starts a run that records its start time; a repeating timer then asks for repaints, and each
 * paint works out its opacity from the time passed. Clearing the flag drops the run and returns
 * the position to zero.
 */
#include "features/chat/presentation/widgets/shared_widgets/highlight_animation.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"

#include <QPainter>
#include <QPointF>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {
// Sets the repaint rate only; a late frame does not lengthen the fade, since the position comes
// from the clock.
constexpr Clock::Ms kFrame{16};
}  // namespace

QEasingCurve HighlightAnimation::fadeCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.55, 0.055), QPointF(0.675, 0.19), QPointF(1, 1));
    return curve;
}

HighlightAnimation::HighlightAnimation(QWidget* child, bool highlighted, QWidget* parent)
    : QWidget(parent), child_(child), highlighted_(highlighted), curve_(fadeCurve()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
}

HighlightAnimation::~HighlightAnimation() {
    if (frames_) frames_->cancel();
}

void HighlightAnimation::setHighlighted(bool highlighted) {
    // An unchanged flag returns early, so a repeated true does not restart the fade.
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    if (highlighted_)
        runForward();
    else
        reset();
    update();
}

// Without a run the stored position stands: 0 before a fade, 1 after it. In a run started at 0,
// 250 ms give 0.25.
double HighlightAnimation::progress() const {
    if (!runStartMs_) return startProgress_;
    const double elapsed = double(Clock::instance().nowMs() - *runStartMs_) / double(kDuration.count());
    return std::clamp(startProgress_ + elapsed, 0.0, 1.0);
}

double HighlightAnimation::overlayOpacity() const {
    if (!highlighted_) return 0;
    return kStartOpacity * (1.0 - curve_.valueForProgress(progress()));
}

void HighlightAnimation::runForward() {
    startProgress_ = progress();
    runStartMs_ = Clock::instance().nowMs();
    if (frames_) frames_->cancel();
    frames_ = Clock::instance().repeat(kFrame, this, [this] {
        // At the end the position is held at 1, where the curve leaves no opacity; the update
        // below then clears the last trace of colour.
        if (progress() >= 1.0) {
            startProgress_ = 1.0;
            runStartMs_.reset();
            frames_->cancel();
            frames_.reset();
        }
        update();
    });
}

void HighlightAnimation::reset() {
    if (frames_) frames_->cancel();
    frames_.reset();
    runStartMs_.reset();
    startProgress_ = 0;
}

void HighlightAnimation::paintEvent(QPaintEvent*) {
    const double opacity = overlayOpacity();
    if (opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor colour = BubbleColors::highlight;
    colour.setAlphaF(float(opacity));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace velora
