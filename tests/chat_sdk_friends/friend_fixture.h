#pragma once

#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace velora::test {

// Records what one SDK delivers: messages, friendship events, own profile
// updates and user status changes.
class FriendRecorder : public SdkConnectionListener, public SdkAdvancedMsgListener, public SdkFriendshipListener {
public:
    QList<SdkMessage> received;
    QList<SdkFriendApplication> applicationsAdded;
    QStringList applicationsDeleted;
    QList<SdkFriendInfo> friendsAdded;
    QStringList friendsDeleted;
    QList<SdkFriendInfo> friendsChanged;
    QList<SdkUserFullInfo> selfUpdates;
    QList<SdkUserStatus> statuses;

    void onRecvNewMessage(const SdkMessage& m) override { received.append(m); }
    void onFriendApplicationListAdded(const QList<SdkFriendApplication>& list) override { applicationsAdded.append(list); }
    void onFriendApplicationListDeleted(const QStringList& ids) override { applicationsDeleted.append(ids); }
    void onFriendListAdded(const QList<SdkFriendInfo>& list) override { friendsAdded.append(list); }
    void onFriendListDeleted(const QStringList& ids) override { friendsDeleted.append(ids); }
    void onFriendInfoChanged(const QList<SdkFriendInfo>& list) override { friendsChanged.append(list); }
    void onSelfInfoUpdated(const SdkUserFullInfo& info) override { selfUpdates.append(info); }
    void onUserStatusChanged(const QList<SdkUserStatus>& list) override { statuses.append(list); }

    // Whether nothing at all was recorded.
    bool empty() const;
    void clear() { *this = FriendRecorder(); }
};

// One signed-in SDK with its recorder.
struct FriendClient {
    QString userID;
    std::unique_ptr<ChatSdk> sdk;
    std::unique_ptr<FriendRecorder> rec;
    ~FriendClient();

    SdkFriendshipManager& friendship() { return sdk->friendship(); }
};

// Runs the event loop until nothing queued is left to deliver.
void drainFrames();

// A chat core in process on virtual time with the users alice, bob, carol
// and dave, none of them friends yet.
class FriendFixture : public ::testing::Test {
protected:
    static constexpr qint64 kAppID = 1400000001;

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<FriendClient> signIn(const QString& userID);
    // Sends a text through the client's SDK; the answer's code.
    int sendText(FriendClient& from, const QString& to, const QString& text);
    // addFriend with a greeting and a remark; the answer's code.
    int requestFriend(FriendClient& from, const QString& to, const QString& greeting = {}, const QString& remark = {});
    // The relation of `other` as the client sees it (checkFriend, both ways).
    int relation(FriendClient& me, const QString& other, int checkType = SDK_FRIEND_TYPE_BOTH);
    QStringList friendIDs(FriendClient& me);
    // Makes two signed-in users friends through a request and its acceptance.
    void befriend(FriendClient& a, FriendClient& b);

    ScopedVirtualClock clock_{1'700'000'000'000LL};
    std::unique_ptr<devserver::ChatCore> core_;
};

}  // namespace velora::test
