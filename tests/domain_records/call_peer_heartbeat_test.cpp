/*
 * Checks which custom messages count as call heartbeats: the payload must be a JSON object whose
 * type is the string call_heartbeat. The table goes in as whole messages, the last two checks as
 * already parsed objects.
 */
#include "features/call/application/call_peer_heartbeat.h"
#include "platform/chat_sdk/sdk_message.h"

#include <gtest/gtest.h>

using velora::CallPeerHeartbeat;
using velora::SdkCustomElem;
using velora::SdkMessage;

TEST(CallPeerHeartbeatTest, RecognisesHeartbeatMessages) {
    struct Case {
        std::optional<QString> data;
        QString desc;
        bool heartbeat;
    };
    // The near misses differ in one point each: another type, a numeric type, an array, bare text,
    // or the word in desc instead of data.
    const Case cases[] = {
        {QStringLiteral(R"({"type":"call_heartbeat","callId":"","from":"u","state":"active","ts":1})"), {}, true},
        {QStringLiteral(R"({"type":"call_force_close"})"), {}, false},
        {QStringLiteral(R"({"type":1})"), {}, false},
        {QStringLiteral(R"(["call_heartbeat"])"), {}, false},
        {QStringLiteral("call_heartbeat"), {}, false},
        {QString(), QStringLiteral("call_heartbeat"), false},
        {std::nullopt, {}, false},
    };
    for (const Case& c : cases) {
        SdkMessage m;
        m.elemType = 2;
        // Without data customElem stays unset, so the last row has no element at all.
        if (c.data) m.customElem = SdkCustomElem{*c.data, c.desc, QString()};
        EXPECT_EQ(CallPeerHeartbeat::isHeartbeatMessage(m), c.heartbeat) << c.data.value_or("<none>").toStdString();
    }
    EXPECT_FALSE(CallPeerHeartbeat::isHeartbeatCustomData({}));
    EXPECT_TRUE(CallPeerHeartbeat::isHeartbeatCustomData({{QStringLiteral("type"), QStringLiteral("call_heartbeat")}}));
}
