/*
 * Brings up and tears down the state layer that the conversation and chat tests run on, over the
 * base IM fixture. Set-up points notifications at fake ports, makes a fresh root container and
 * then installs the conversation and chat state; tear-down clears the static hooks before the
 * container goes and ends with the base fixture. The helpers run SDK tasks to their end, or read
 * the list through the container.
 */
#include "conversation_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "im/im_listener/im_state_holders.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/chat/presentation/providers/chat_state_install.h"
#include "features/conversation/presentation/providers/conversation_state_install.h"
#include "shared/notifications/notification_util.h"
#include "shared/services/shell_neighbours.h"

namespace velora::test {

void ConversationFixture::SetUp() {
    ImFixture::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // here before building on it.
    if (HasFatalFailure()) return;
    NotificationUtil::setPorts(ports_.ports());
    container_ = std::make_unique<ProviderContainer>();
    ProviderContainer::setRoot(container_.get());
    installConversationState();
    installChatState();
}

void ConversationFixture::TearDown() {
    // These registries are static and outlive the test, so they are emptied while the container
    // still exists.
    ImStateHolders::registered() = ImStateHolders{};
    ShellNeighbours::reset();
    AuthSessionHooks::registered().closeFloatingNotice = nullptr;
    ProviderContainer::setRoot(nullptr);
    // Delivers what is already queued while the container is alive; the second drain takes what
    // its destruction may post.
    drainEvents();
    container_.reset();
    drainEvents();
    NotificationUtil::resetForTest();
    ImFixture::TearDown();
}

void ConversationFixture::sendCustom(ChatSdk& from, const QString& to, const QString& data) {
    const auto created = run(from.messages().createCustomMessage(data));
    ASSERT_TRUE(created.hasData());
    const auto sent = run(from.messages().sendMessage(*created.data, to, {}));
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
}

SdkConversation ConversationFixture::sdkConversation(const QString& conversationID) {
    const SdkResult<SdkConversation> result = run(alice_->conversations().getConversation(conversationID));
    // Not fatal: a missing conversation fails the test, but the caller goes on with a default
    // value.
    EXPECT_TRUE(result.hasData()) << conversationID.toStdString();
    return result.data.value_or(SdkConversation{});
}

std::shared_ptr<QStringList> ConversationFixture::recordOps(const QStringList& ops) {
    auto log = std::make_shared<QStringList>();
    for (const QString& op : ops) recordOp(*core_, op, log);
    return log;
}

QStringList ConversationFixture::listedIds() {
    QStringList ids;
    for (const Conversation& c : list()->state().conversations) ids << c.conversationID;
    return ids;
}

void ChatFixture::SetUp() {
    ConversationFixture::SetUp();
    if (HasFatalFailure()) return;
    bob_ = signIn(QStringLiteral("bob"));
}

void ChatFixture::TearDown() {
    bob_.reset();
    UserStorage::instance().clearPendingFileUploads();
    ConversationFixture::TearDown();
}

QStringList idsOf(const QList<ChatMessage>& messages) {
    QStringList ids;
    for (const ChatMessage& m : messages) ids << m.msgId();
    return ids;
}

}  // namespace velora::test
