#pragma once

#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace velora::test {

// A chat core in process on virtual time with the users alice, bob and carol
// (alice is friends with both); the managers talk to an SDK signed in as
// alice, who is also the stored signed-in user.
class ImFixture : public ::testing::Test {
protected:
    static constexpr qint64 kAppID = 1400000001;

    void SetUp() override;
    void TearDown() override;

    // Another signed-in SDK, for the other side of a chat.
    std::unique_ptr<ChatSdk> signIn(const QString& userID);
    void sendText(ChatSdk& from, const QString& to, const QString& text);

    ScopedVirtualClock clock_{1'700'000'000'000LL};
    std::unique_ptr<devserver::ChatCore> core_;
    std::unique_ptr<ChatSdk> alice_;
};

}  // namespace velora::test
