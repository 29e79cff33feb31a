#pragma once

// The in-process link to the chat-service core, telling a traced step
// (StepTrace) each frame that crosses it within the step: the requests the
// client sends (their op) and what comes back (the answer to which op, or
// the event's name), with its size in bytes. What came in a step is told with
// the next one too, where the client works it off.
#include "devserver/core/chat_core.h"
#include "devserver/core/in_process_transport.h"
#include "platform/chat_sdk/sdk_transport.h"
#include "step_times.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora::bench {

class TracedTransport final : public SdkTransport {
public:
    explicit TracedTransport(devserver::ChatCore& core) : inner_(core) {
        connect(&inner_, &SdkTransport::opened, this, &SdkTransport::opened);
        connect(&inner_, &SdkTransport::failed, this, &SdkTransport::failed);
        connect(&inner_, &SdkTransport::closed, this, &SdkTransport::closed);
        connect(&inner_, &SdkTransport::frameReceived, this, [this](const QByteArray& frame) {
            if (StepTrace* trace = StepTrace::current()) {
                const QJsonObject o = QJsonDocument::fromJson(frame).object();
                const QString event = o.value(QLatin1String("event")).toString();
                const qint64 id = o.value(QLatin1String("id")).toInteger(-1);
                trace->arrived(event.isEmpty()
                                ? QStringLiteral("the answer to %1 (%2 bytes) came").arg(ops_.value(id, QStringLiteral("?")))
                                      .arg(frame.size())
                                : QStringLiteral("the event %1 (%2 bytes) came").arg(event).arg(frame.size()));
            }
            Q_EMIT frameReceived(frame);
        });
    }

    void open() override { inner_.open(); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    void sendFrame(const QByteArray& frame) override {
        const QJsonObject o = QJsonDocument::fromJson(frame).object();
        const QString op = o.value(QLatin1String("op")).toString();
        ops_.insert(o.value(QLatin1String("id")).toInteger(-1), op);
        if (StepTrace* trace = StepTrace::current())
            trace->note(QStringLiteral("the request %1 (%2 bytes) went").arg(op).arg(frame.size()));
        inner_.sendFrame(frame);
    }

private:
    devserver::InProcessTransport inner_;
    QHash<qint64, QString> ops_;
};

}  // namespace velora::bench
