#pragma once

#include "chat_core_harness.h"
#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace velora::test {

// Records the message and conversation callbacks an SDK delivers.
class MsgRecorder : public SdkConversationListener, public SdkAdvancedMsgListener {
public:
    struct Revoke {
        QString msgID;
        SdkUserFullInfo operateUser;
    };
    QList<SdkMessage> received;
    QList<SdkMessage> modified;
    QList<SdkMessageReceipt> receipts;
    QList<Revoke> revokes;
    QList<SdkConversation> conversations;  // every conversation event, in order

    void onNewConversation(const QList<SdkConversation>& list) override { conversations.append(list); }
    void onConversationChanged(const QList<SdkConversation>& list) override { conversations.append(list); }
    void onRecvNewMessage(const SdkMessage& m) override { received.append(m); }
    void onRecvMessageModified(const SdkMessage& m) override { modified.append(m); }
    void onRecvMessageReadReceipts(const QList<SdkMessageReceipt>& list) override { receipts.append(list); }
    void onRecvMessageRevokedWithInfo(const QString& id, const SdkUserFullInfo& op, const QString&) override {
        revokes.append({id, op});
    }
    // The newest state of a conversation seen in any conversation event.
    std::optional<SdkConversation> lastSeen(const QString& conversationID) const;
};

// One signed-in SDK with its recorder.
struct MsgClient {
    QString userID;
    std::unique_ptr<ChatSdk> sdk;
    std::unique_ptr<MsgRecorder> rec;
    SdkMessageManager& messages() { return sdk->messages(); }
    SdkConversationManager& conversations() { return sdk->conversations(); }
    ~MsgClient();
};


// A chat core in process on virtual time with the users alice, bob, carol
// and dave (alice, bob and carol are friends of each other), and a stand-in
// for the group area: group "g1" with alice as owner, bob as administrator
// and carol as member.
class MsgFixture : public ::testing::Test {
protected:
    static constexpr qint64 kAppID = 1400000001;
    static inline const QString kGroup = QStringLiteral("g1");

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<MsgClient> signIn(const QString& userID);
    void addUser(const QString& userID, const QString& nickName);
    // Group membership of the stand-in group area (role 0 removes).
    void setMember(const QString& groupID, const QString& userID, int role);

    SdkMessage created(SdkResult<SdkMessage> r);
    SdkResult<SdkMessage> sendText(MsgClient& from, const QString& to, const QString& text, bool receipt = false);
    SdkResult<SdkMessage> sendGroupText(MsgClient& from, const QString& text, bool receipt = false,
                                        const QStringList& at = {});
    SdkResult<SdkMessage> sendCustom(MsgClient& from, const QString& to, const QString& groupID, const QString& data);
    void advanceSecs(int secs);

    ScopedVirtualClock clock_{1'700'000'000'000LL};
    std::unique_ptr<devserver::ChatCore> core_;
    QHash<QString, QHash<QString, int>> groups_;  // group → member → role
};

}  // namespace velora::test
