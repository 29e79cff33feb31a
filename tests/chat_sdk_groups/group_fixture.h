#pragma once

#include "chat_core_harness.h"
#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace velora::test {

// A group listener event as one member saw it.
struct GroupEvent {
    QString name;  // onMemberInvited, onMemberKicked, onGroupInfoChanged, onGroupDismissed
    QString groupID;
    QString opUser;
    QStringList members;
    QList<SdkGroupChangeInfo> changes;
};

// Records what one SDK delivers: messages, conversations and group events.
class GroupRecorder : public SdkConnectionListener,
                      public SdkConversationListener,
                      public SdkAdvancedMsgListener,
                      public SdkGroupListener {
public:
    QList<SdkMessage> received;
    QList<SdkConversation> conversations;  // every conversation of every event, in order
    QList<GroupEvent> events;

    void onNewConversation(const QList<SdkConversation>& list) override { conversations.append(list); }
    void onConversationChanged(const QList<SdkConversation>& list) override { conversations.append(list); }
    void onRecvNewMessage(const SdkMessage& m) override { received.append(m); }
    void onGroupDismissed(const QString& groupID, const SdkGroupMemberInfo& op) override;
    void onMemberInvited(const QString& groupID, const SdkGroupMemberInfo& op,
                         const QList<SdkGroupMemberInfo>& members) override;
    void onMemberKicked(const QString& groupID, const SdkGroupMemberInfo& op,
                        const QList<SdkGroupMemberInfo>& members) override;
    void onGroupInfoChanged(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) override;

    // The tips elements received, in order.
    QList<SdkGroupTipsElem> tips() const;
    // The newest state of a conversation seen in any conversation event.
    std::optional<SdkConversation> lastSeen(const QString& conversationID) const;
    void clear();
};

// One signed-in SDK with its recorder.
struct GroupClient {
    QString userID;
    std::unique_ptr<ChatSdk> sdk;
    std::unique_ptr<GroupRecorder> rec;
    ~GroupClient();

    SdkGroupManager& groups() { return sdk->groups(); }
};


// A chat core in process on virtual time with the users alice, bob, carol
// and dave.
class GroupFixture : public ::testing::Test {
protected:
    static constexpr qint64 kAppID = 1400000001;
    static inline const QString kGroup = QStringLiteral("20240001");

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<GroupClient> signIn(const QString& userID);
    // Adds a user with a profile to the service.
    void addUser(const QString& userID, const QString& nickName);

    // createGroup with the caller as owner and the members as ordinary members.
    SdkResult<QString> createGroup(GroupClient& owner, const QString& groupID, const QString& name,
                                   const QStringList& members);
    SdkResult<SdkMessage> sendToGroup(GroupClient& from, const QString& groupID, const QString& text);
    SdkResult<QList<SdkMessage>> history(GroupClient& viewer, const QString& groupID, int count = 50);

    ScopedVirtualClock clock_{1'700'000'000'000LL};
    std::unique_ptr<devserver::ChatCore> core_;
};

}  // namespace velora::test
