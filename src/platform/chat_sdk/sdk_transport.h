#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace velora {

// Carries the SDK's JSON frames to the chat service and back. open() starts
// the link; opened() or failed() follows later, from the event loop. A link
// that ends without close() being called reports closed(). Frames are whole
// JSON texts: requests {"id","op","args"} go out, answers
// {"id","code","desc","data"} and events {"event","data"} come in.
// Implementations never emit a signal inside a call.
class SdkTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SdkTransport() override = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void sendFrame(const QByteArray& frame) = 0;

Q_SIGNALS:
    void opened();
    void failed(int code, const QString& reason);
    void closed(int code, const QString& reason);
    void frameReceived(const QByteArray& frame);
};

}  // namespace velora
