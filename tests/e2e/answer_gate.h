#pragma once

// A link of the client's chat session that can hold back the service's
// answers to chosen operations, as a service slow to answer them would,
// while everything else (other answers, events) passes.
#include "core/config/app_config.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/web_socket_transport.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>

namespace velora::test {

struct AnswerGate {
    // Answers to these operations wait while `holding`; kEvents among them
    // holds the service's events too.
    QSet<QString> heldOps;
    static inline const QString kEvents{};
    bool holding = false;
    QList<QByteArray> held;  // in the order they came
    QHash<qint64, QString> asked;  // request id to operation, of the newest link
    QHash<QString, int> answered;  // answers handed over, by operation
    struct Request {
        QString op;
        QJsonObject args;
    };
    QList<Request> sent;  // what the client asked, in the order it went out, over every link

    int heldAnswers() const { return int(held.size()); }
    // Hands over what was held, in one go, and holds nothing more.
    void release();
    // Hands over the held answers to `op`, in order, and holds those no
    // more; the rest stays held.
    void releaseAnswersTo(const QString& op);

    QPointer<class AnswerGatedLink> link;
};

class AnswerGatedLink final : public SdkTransport {
public:
    explicit AnswerGatedLink(std::shared_ptr<AnswerGate> gate)
        : inner_(new WebSocketTransport(QUrl(AppConfig::instance().chatGatewayUrl), this)), gate_(std::move(gate)) {
        gate_->link = this;
        gate_->asked.clear();
        connect(inner_, &SdkTransport::opened, this, &SdkTransport::opened);
        connect(inner_, &SdkTransport::failed, this, &SdkTransport::failed);
        connect(inner_, &SdkTransport::closed, this, &SdkTransport::closed);
        connect(inner_, &SdkTransport::frameReceived, this, [this](const QByteArray& frame) {
            const QJsonObject o = QJsonDocument::fromJson(frame).object();
            const QString op = o.contains(QLatin1String("event"))
                                   ? QString()
                                   : gate_->asked.value(o.value(QLatin1String("id")).toInteger(-1));
            if (gate_->holding && gate_->link == this && gate_->heldOps.contains(op)) {
                gate_->held.append(frame);
                return;
            }
            hand(frame, op);
        });
    }
    void open() override { inner_->open(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void sendFrame(const QByteArray& frame) override {
        const QJsonObject o = QJsonDocument::fromJson(frame).object();
        gate_->asked.insert(o.value(QLatin1String("id")).toInteger(-1), o.value(QLatin1String("op")).toString());
        gate_->sent.append({o.value(QLatin1String("op")).toString(), o.value(QLatin1String("args")).toObject()});
        inner_->sendFrame(frame);
    }

    void hand(const QByteArray& frame, const QString& op) {
        if (!op.isEmpty()) ++gate_->answered[op];
        Q_EMIT frameReceived(frame);
    }

private:
    SdkTransport* inner_;
    std::shared_ptr<AnswerGate> gate_;
};

inline void AnswerGate::release() {
    holding = false;
    for (const QByteArray& frame : std::exchange(held, {})) {
        if (!link) continue;
        const qint64 id = QJsonDocument::fromJson(frame).object().value(QLatin1String("id")).toInteger(-1);
        link->hand(frame, asked.value(id));
    }
}

inline void AnswerGate::releaseAnswersTo(const QString& op) {
    heldOps.remove(op);
    QList<QByteArray> kept;
    for (const QByteArray& frame : std::exchange(held, {})) {
        const qint64 id = QJsonDocument::fromJson(frame).object().value(QLatin1String("id")).toInteger(-1);
        const QString answered = asked.value(id);
        if (link && answered == op && !op.isEmpty())
            link->hand(frame, answered);
        else
            kept.append(frame);
    }
    held = kept + held;
}

// The client's links pass a gate from its next sign-in on, until the
// fixture's TearDown puts the plain link back.
inline std::shared_ptr<AnswerGate> gateAnswers(const QSet<QString>& ops) {
    auto gate = std::make_shared<AnswerGate>();
    gate->heldOps = ops;
    ChatSdk::setDefaultTransportFactory([gate]() -> std::unique_ptr<SdkTransport> {
        return std::make_unique<AnswerGatedLink>(gate);
    });
    return gate;
}

}  // namespace velora::test
