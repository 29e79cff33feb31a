#pragma once

#include <QCoreApplication>
#include <QJsonValue>
#include <QMetaObject>
#include <QString>

#include <coroutine>
#include <memory>

namespace velora {

// The raw answer of the chat service to one request frame.
struct SdkAnswer {
    int code = 0;
    QString desc;
    QJsonValue data;  // undefined or null when the answer carries none
    bool hasData() const { return !data.isUndefined() && !data.isNull(); }
};

// Resumes the awaiting coroutine from the event loop, never inside the call.
struct SdkPostedResume {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h]() { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// One awaited answer: completed once, by whoever comes first (the answer
// frame, a time-out, the loss of the link or the end of the session).
struct SdkWaiter {
    std::coroutine_handle<> handle;
    SdkAnswer answer;
    bool done = false;

    void complete(SdkAnswer a) {
        if (done) return;
        done = true;
        answer = std::move(a);
        if (handle) {
            auto h = handle;
            handle = nullptr;
            h.resume();
        }
    }
    // Completes from the event loop (used where resuming inline is unsafe).
    static void completeLater(const std::shared_ptr<SdkWaiter>& w, SdkAnswer a) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [w, a]() { w->complete(a); }, Qt::QueuedConnection);
    }
};

struct SdkWaiterAwaiter {
    std::shared_ptr<SdkWaiter> waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) { waiter->handle = h; }
    SdkAnswer await_resume() { return waiter->answer; }
};

}  // namespace velora
