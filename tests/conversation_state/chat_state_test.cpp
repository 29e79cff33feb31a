/*
 * Checks the marker of the open conversation and the chat state tied to it. Moving the marker
 * stops the refresh of the chat being left and clears its jump target, and sign-out drops both
 * marker and chats. The container makes a chat on first read, so several checks ask with exists,
 * which makes none. Further tests cover the clearing flags of ChatState::copyWith and the upload
 * progress kept for a chat while something watches it.
 */
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/providers/chat_state_install.h"
#include "features/chat/presentation/providers/chat_upload_progress.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "shared/services/shell_neighbours.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velora {
namespace {

using std::chrono::seconds;

class ChatMarkerTest : public ::testing::Test {
protected:
    // installChatState fills the hooks that the shell calls through ShellNeighbours. They are
    // reached by static calls, so they are reset after each test to keep them from the next one.
    void SetUp() override { installChatState(); }
    void TearDown() override { ShellNeighbours::reset(); }

    CurrentChatConversation* marker() { return container_.read(currentChatConversationProvider); }
    // A chat with a running refresh and a highlighted target.
    ChatNotifier* openedChat(const QString& id, const QString& target) {
        ChatNotifier* chat = container_.read(chatProvider, id);
        // The callback is empty: the test needs a timer that counts as running, not its work.
        chat->setHeartbeatTimer(clock_->repeat(seconds(7), chat, [] {}));
        chat->setState(chat->state().copyWith(
            {.targetMessageId = target, .originMessageId = QStringLiteral("origin"), .highlightTime = 1'700'000'000}));
        return chat;
    }

    // Declared before the container so that it is destroyed after it: the chats inside hold timers
    // from this clock.
    ScopedVirtualClock clock_;
    ProviderContainer container_;
};

TEST_F(ChatMarkerTest, SwitchingStopsTheOldChatOnly) {
    const QString a = QStringLiteral("c2c_a");
    const QString b = QStringLiteral("c2c_b");
    ChatNotifier* chatA = openedChat(a, QStringLiteral("m1"));
    ChatNotifier* chatB = openedChat(b, QStringLiteral("m2"));

    marker()->setConversationId(a);
    marker()->setConversationId(a);  // the same id: nothing stops
    EXPECT_TRUE(chatA->isHeartbeatRunning());
    EXPECT_EQ(chatA->state().targetMessageId, QStringLiteral("m1"));

    // Leaving a stops its heartbeat and empties its jump fields, while b, opened the same way,
    // keeps its own.
    marker()->setConversationId(b);
    EXPECT_FALSE(chatA->isHeartbeatRunning());
    EXPECT_EQ(chatA->state().targetMessageId, QString());
    EXPECT_FALSE(chatA->state().originMessageId.has_value());
    EXPECT_FALSE(chatA->state().highlightTime.has_value());
    EXPECT_TRUE(chatB->isHeartbeatRunning());
    EXPECT_EQ(chatB->state().targetMessageId, QStringLiteral("m2"));
    // The new id comes first, then the one just left.
    EXPECT_EQ(marker()->state(), (CurrentConversationInfo{b, a}));
    EXPECT_EQ(ShellNeighbours::current().openConversationId(container_), b);

    // The notices entry has no chat and never gets one.
    marker()->setConversationId(QStringLiteral("system_notifications"));
    // Moving back makes the notices entry the chat being left. Fetching it with read in order to
    // stop it would create one.
    marker()->setConversationId(a);
    EXPECT_FALSE(container_.exists(chatProvider, QStringLiteral("system_notifications")));

    ShellNeighbours::current().clearOpenConversation(container_);
    EXPECT_EQ(marker()->currentId(), QString());
}

// A marker left from the last session would keep treating its chat as open.
TEST_F(ChatMarkerTest, SignOutLeavesNoConversationOpen) {
    openedChat(QStringLiteral("c2c_a"), QStringLiteral("m1"));
    marker()->setConversationId(QStringLiteral("c2c_a"));
    // Chat pointers taken before this are not to be used afterwards, as the container has let go
    // of those chats.
    container_.resetForSignOut();
    EXPECT_EQ(ShellNeighbours::current().openConversationId(container_), QString());
    EXPECT_FALSE(container_.exists(chatProvider, QStringLiteral("c2c_a")));
}

TEST_F(ChatMarkerTest, ClearingFlagsWinOverGivenValues) {
    const ChatState full = ChatState{}.copyWith({.targetMessageId = QStringLiteral("t"),
                                                 .originMessageId = QStringLiteral("o"),
                                                 .pinnedMessageNotFound = QStringLiteral("p"),
                                                 .firstUnreadMessageId = QStringLiteral("f")});
    const ChatState cleared = full.copyWith({.targetMessageId = QStringLiteral("t2"),
                                             .originMessageId = QStringLiteral("o2"),
                                             .pinnedMessageNotFound = QStringLiteral("p2"),
                                             .firstUnreadMessageId = QStringLiteral("f2"),
                                             .clearTargetMessageId = true,
                                             .clearOriginMessageId = true,
                                             .clearPinnedMessageNotFound = true,
                                             .clearFirstUnreadMessageId = true});
    // The target is a plain string and is cleared to an empty one; the other three are optionals
    // and lose their value.
    EXPECT_EQ(cleared.targetMessageId, QString());
    EXPECT_FALSE(cleared.originMessageId.has_value());
    EXPECT_FALSE(cleared.pinnedMessageNotFound.has_value());
    EXPECT_FALSE(cleared.firstUnreadMessageId.has_value());
    EXPECT_EQ(toString(JumpQueueItemType::unreadDivider), QStringLiteral("JumpQueueItemType.unreadDivider"));
}

TEST_F(ChatMarkerTest, UploadProgressIsClearedOnlyWhereItIsWatched) {
    const QString id = QStringLiteral("c2c_a");
    ChatNotifier* chat = container_.read(chatProvider, id);
    // Nobody watches the progress yet, and a clear must not create it.
    chat->clearUploadProgress(QStringLiteral("m1"));
    EXPECT_FALSE(container_.exists(chatUploadProgressProvider, id));

    QObject bubble;
    ChatUploadProgress* progress = container_.watch(chatUploadProgressProvider, id, &bubble, {});
    int redraws = 0;
    QObject::connect(progress, &ChatUploadProgress::changed, &bubble, [&redraws] { ++redraws; });
    progress->updateProgress(QStringLiteral("m1"), 40);
    progress->updateProgress(QStringLiteral("m1"), 40);  // many blocks of one percent
    EXPECT_EQ(redraws, 1);
    // An empty message id clears nothing, so m1 keeps its 40.
    chat->clearUploadProgress(QString());
    EXPECT_EQ(progress->state(), (ChatUploadProgressState{{QStringLiteral("m1"), 40}}));
    chat->clearUploadProgress(QStringLiteral("m1"));
    EXPECT_TRUE(progress->state().isEmpty());
}

}  // namespace
}  // namespace velora
