#pragma once

#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"

#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace velora {

// A named channel between the host program and the application on one
// engine. The host sets the handler; the application invokes methods. Values
// pass through MethodCodec and answers arrive on a later turn of the UI event
// loop. A channel without a handler answers NOT_IMPLEMENTED.
class MethodChannel {
public:
    MethodChannel(QString name, Engine* engine);

    QString name() const { return name_; }
    // The host's side; an empty handler removes it.
    void setMethodCallHandler(MethodHandler handler) const;
    // The application's side.
    QCoro::Task<MethodReply> invokeMethod(QString method, QJsonValue arguments = QJsonValue()) const;

private:
    QString name_;
    QPointer<Engine> engine_;
};

}  // namespace velora
