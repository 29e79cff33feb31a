#pragma once

#include "features/call/application/call_auth_hooks.h"
#include "features/call/application/call_peer_heartbeat.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QList>
#include <QStringList>

#include <chrono>
#include <utility>

namespace velora::test {

// Records what the heartbeat asks of the chat service; every answer is `code`.
class RecordingLink final : public CallPeerLink {
public:
    int code = 0;
    QList<std::pair<QString, QString>> sent;  // (data, receiver)
    QList<QStringList> subscribed;
    QList<QStringList> unsubscribed;

    QCoro::Task<int> sendOnlineOnlyCustomMessage(QString data, QString receiver) override {
        sent.append({data, receiver});
        co_return code;
    }
    QCoro::Task<int> subscribeUserStatus(QStringList userIds) override {
        subscribed.append(userIds);
        co_return code;
    }
    QCoro::Task<int> unsubscribeUserStatus(QStringList userIds) override {
        unsubscribed.append(userIds);
        co_return code;
    }
};

// The sign-in holder's side: counts terminations; with a delay, each one
// waits that long on the clock before it answers.
class RecordingAuthHooks final : public CallAuthHooks {
public:
    int terminations = 0;
    int finished = 0;
    std::chrono::milliseconds delay{0};

    QCoro::Task<ActiveCallTerminationResult> terminateActiveCallIfNeeded() override {
        ++terminations;
        if (delay.count() > 0) co_await Clock::instance().sleep(delay);
        ++finished;
        co_return ActiveCallTerminationResult::desktopShutdown;
    }
    bool isCallActive() const override { return false; }
};

// Virtual time, a recording link and recording sign-in hooks; the watch is
// stopped and everything uninstalled afterwards.
class HeartbeatFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CallPeerHeartbeat::setLink(&link);
        CallAuthHooks::install(&hooks);
    }
    void TearDown() override {
        CallPeerHeartbeat::stop();
        CallPeerHeartbeat::setLink(nullptr);
        CallAuthHooks::install(nullptr);
    }

    void advanceMs(qint64 ms) { clock->advance(std::chrono::milliseconds(ms)); }

    // A custom message from `sender` whose data is `data`.
    static SdkMessage customFrom(const QString& sender, const QString& data) {
        SdkMessage m;
        m.sender = sender;
        m.elemType = 2;
        m.customElem = SdkCustomElem{data, QString(), QString()};
        return m;
    }
    static SdkMessage heartbeatFrom(const QString& sender, const QString& state = QStringLiteral("active"),
                                    const QString& callId = QStringLiteral("call-1")) {
        const QJsonObject o{{QStringLiteral("type"), QStringLiteral("call_heartbeat")},
                            {QStringLiteral("callId"), callId},
                            {QStringLiteral("from"), sender},
                            {QStringLiteral("state"), state},
                            {QStringLiteral("ts"), 1}};
        return customFrom(sender, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }

    ScopedVirtualClock clock;
    RecordingLink link;
    RecordingAuthHooks hooks;
};

}  // namespace velora::test
