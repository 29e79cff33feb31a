#pragma once

#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"

#include <QJsonValue>
#include <QString>

#include <QCoroTask>

namespace velora {

// A handle of one window, addressed by its id. It holds no reference to the
// window: every operation goes through the multi-window hub.
class WindowController {
public:
    explicit WindowController(QString windowId) : windowId_(std::move(windowId)) {}
    static WindowController of(const Engine& engine) { return WindowController(engine.id()); }

    QString windowId() const { return windowId_; }
    // The engine of the window when it runs in this process, else nullptr.
    Engine* engine() const;
    // The creation-argument text of the window (empty for the main window).
    QString arguments() const;

    QCoro::Task<MethodReply> invokeMethod(QString method, QJsonValue arguments = QJsonValue()) const;
    QCoro::Task<MethodReply> hide() const;

private:
    QString windowId_;
};

}  // namespace velora
