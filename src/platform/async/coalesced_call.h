#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace velora {

// A piece of work asked for by every change of a burst and done once for
// all of them: request() schedules it after the events already queued on the
// UI thread unless it is scheduled already, so a storm of state changes (a
// group renamed a hundred times a second) costs one redraw per turn of the
// event loop, not one per change. With a spacing, runs are at least that far
// apart: the first request after a quiet spell is served at the next turn,
// those that follow within the spacing by one run at its end. The spacing is
// the screen's time, like the next frame's, not the application clock's.
// Nothing runs once `context` is gone; the call lives as long as its context
// (a member of it).
class CoalescedCall {
public:
    CoalescedCall(QObject* context, std::function<void()> work, std::chrono::milliseconds spacing = {})
        : context_(context), work_(std::move(work)), spacing_(spacing) {}
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void request() {
        if (pending_ || !context_) return;
        pending_ = true;
        const qint64 wait = lastRun_.isValid() ? spacing_.count() - lastRun_.elapsed() : 0;
        if (wait > 0)
            QTimer::singleShot(std::chrono::milliseconds(wait), context_.data(), [this] { flush(); });
        else
            QMetaObject::invokeMethod(context_.data(), [this] { flush(); }, Qt::QueuedConnection);
    }
    // Does the work now when it is asked for (a reader that needs it done).
    void flush() {
        if (!pending_) return;
        pending_ = false;
        lastRun_.start();
        if (work_) work_();
    }
    bool isPending() const { return pending_; }

private:
    QPointer<QObject> context_;
    std::function<void()> work_;
    std::chrono::milliseconds spacing_;
    QElapsedTimer lastRun_;
    bool pending_ = false;
};

}  // namespace velora
