/*
 * Prepares the world that tests of group state run in: a state container holding alice's profile,
 * groups and members put in the core's store, and helpers that change how the core answers.
 * Notifiers read from the container then load those groups through alice's SDK. The helpers that
 * strip roles or put alice on a held link act on the core and SDK the base fixture made, so they
 * belong after SetUp and before the load they are to affect. Two free functions build expected
 * groups and change records by value.
 */
#pragma once

#include "im_fixture.h"
#include "chat_core_harness.h"
#include "held_transport.h"
#include "op_faults.h"
#include "test_util.h"

#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/im_sdk.h"
#include "devserver/core/group_store.h"
#include "devserver/core/op_table.h"
#include "devserver/core/user_store.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/state/provider_container.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>

#include <memory>
#include <utility>

namespace velora::test {

// The in-process chat core with alice signed in (also in the sign-in and
// profile states of a fresh state container); groups are written straight
// into the service's store.
class GroupStateFixture : public ImFixture {
protected:
    using Roles = QList<std::pair<QString, int>>;
    static constexpr int kOwner = SDK_GROUP_MEMBER_ROLE_SUPER;
    static constexpr int kAdmin = SDK_GROUP_MEMBER_ROLE_ADMIN;
    static constexpr int kMember = SDK_GROUP_MEMBER_ROLE_MEMBER;
    // Never stored as a role: addGroup writes kAdmin for it and adds the mark to the member's
    // custom info.
    static constexpr int kWhite = -1;  // an administrator with the whitelist mark

    void SetUp() override {
        ImFixture::SetUp();
        container_ = std::make_unique<ProviderContainer>();
        UserInfoState me;
        me.userId = QStringLiteral("alice");
        me.nickname = QStringLiteral("Alice");
        container_->read(userInfoProvider)->setState(me);
    }
    void TearDown() override {
        // The container goes first, so its notifiers are destroyed while the base fixture's core
        // and SDK still exist.
        container_.reset();
        ImFixture::TearDown();
    }

    // A group whose owner field is `owner`, with `members` in join order.
    void addGroup(const QString& groupID, const QString& owner, const Roles& members,
                  const QString& name = QStringLiteral("team"), const QJsonObject& custom = {},
                  const QString& notification = {}) {
        devserver::GroupStore store(*core_);
        devserver::GroupRecord group;
        group.groupID = groupID;
        group.groupType = QStringLiteral("Work");
        group.name = name;
        group.owner = owner;
        group.createTime = 1'700'000'000;
        group.addOpt = QStringLiteral("approval");
        group.customInfo = custom;
        group.notification = notification;
        // A failed ASSERT leaves only this helper; the calling test carries on with whatever was
        // stored so far.
        ASSERT_TRUE(store.insertGroup(group));
        qint64 joined = 1'700'000'000;
        for (const auto& [userID, role] : members) {
            devserver::MemberRecord member;
            member.groupID = groupID;
            member.userID = userID;
            member.role = role == kWhite ? kAdmin : role;
            if (role == kWhite) member.customInfo = QJsonObject{{QStringLiteral("whitelist"), QStringLiteral("1")}};
            // Join times rise by one second, 1'700'000'001 for the first member and 1'700'000'002
            // for the second, so the order of the list is also the order of joining.
            member.joinTime = ++joined;
            ASSERT_TRUE(store.saveMember(member));
        }
    }

    // Gives the group a conversation on alice's side.
    void sendToGroup(const QString& groupID, const QString& text) {
        const auto created = run(alice_->messages().createTextMessage(text));
        ASSERT_TRUE(created.hasData());
        // The empty receiver together with a group ID addresses the message to the group.
        const auto sent = run(alice_->messages().sendMessage(*created.data, QString(), groupID));
        ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
    }
    bool hasConversation(const QString& groupID) {
        return run(ConversationManager::getConversation(QStringLiteral("group_") + groupID)).has_value();
    }

    // The joined list answers every group without the own role.
    void hideJoinedRoles() {
        const devserver::OpTable::Entry* entry = core_->ops().find(QStringLiteral("group.getJoinedList"));
        // Copied before the operation is registered again under the same name, so the wrapper
        // holds the old handler itself and does not depend on the table's entry.
        const devserver::OpHandler original = entry->handler;
        core_->ops().add(
            QStringLiteral("group.getJoinedList"),
            [original](devserver::OpContext& ctx, const QJsonObject& args) {
                devserver::OpResult result = original(ctx, args);
                QJsonArray list;
                for (const QJsonValue& value : result.data.toArray()) {
                    QJsonObject group = value.toObject();
                    group.remove(QStringLiteral("role"));
                    list.append(group);
                }
                result.data = list;
                return result;
            },
            entry->needsLogin);
    }

    // Alice's SDK, signed in again over a link whose requests the test holds
    // back or breaks through the answered controls.
    std::shared_ptr<HeldOps> holdAlice() {
        auto ops = std::make_shared<HeldOps>();
        // The global pointer is cleared before the assignment below destroys the SDK it refers to,
        // and is set again once the new one has signed in.
        setImSdkForTests(nullptr);
        alice_ = signedInOverHeldLink(*core_, kAppID, QStringLiteral("alice"), ops);
        setImSdkForTests(alice_.get());
        return ops;
    }

    // Runs queued events and deletes what was discarded meanwhile.
    static void drainAndDelete() {
        drainEvents();
        // Objects given to deleteLater can outlast ordinary event processing, so their deletion
        // events are sent explicitly, after the queued work that may have discarded them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Blanks the sign-in state only; the profile state from SetUp and alice's SDK session stay, so
    // requests to the core are still answered.
    void signOutOfAuthState() { container_->read(authProvider)->setState(AuthState{}); }

    GroupsNotifier& groups() { return *container_->read(groupsProvider); }

    std::unique_ptr<ProviderContainer> container_;
};

inline Group groupWith(const QString& groupID, GroupRoleType role, const QString& name = QStringLiteral("team")) {
    Group group;
    group.groupID = groupID;
    group.groupName = name;
    group.role = role;
    return group;
}

// The defaults matter to callers: change(1) is a change of type 1 with an empty value, and
// change(8) one whose flag is false.
inline SdkGroupChangeInfo change(int type, const QString& value = {}, const QString& key = {},
                                 bool boolValue = false) {
    SdkGroupChangeInfo info;
    info.type = type;
    info.value = value;
    info.key = key;
    info.boolValue = boolValue;
    return info;
}

}  // namespace velora::test
