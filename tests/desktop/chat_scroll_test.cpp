// A long chat on a real display: a person spins the mouse wheel up as fast
// as the wheel goes, and the older pages keep coming until the first message
// of the chat is on screen.
#include "desktop_fixture.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "shared/widgets/positioned_list/positioned_list.h"

namespace velora::test {
namespace {

class ChatScrollDesktopTest : public DesktopE2ETest {
protected:
    const ChatState& chatState(DesktopChatPage* page) {
        return client->container()->read(chatProvider, page->conversationID())->state();
    }

    // The chat's first message is loaded and its row is in view.
    bool oldestInView(DesktopChatPage* page) {
        const ChatState& s = chatState(page);
        if (s.hasMore || s.messages.isEmpty()) return false;
        const int row = page->messageList()->rowOfMessage(s.messages.first().msgId());
        for (const PositionedList::RowPosition& shown : page->messageList()->list()->visibleRows())
            if (shown.row == row) return true;
        return false;
    }

    std::string where(DesktopChatPage* page) {
        const ChatState& s = chatState(page);
        int highest = -1;
        for (const PositionedList::RowPosition& shown : page->messageList()->list()->visibleRows())
            highest = std::max(highest, shown.row);
        return std::to_string(s.messages.size()) + " messages loaded, more: " + (s.hasMore ? "yes" : "no") +
               ", loading: " + (s.isLoadingMore || page->messageList()->isPageLoading() ? "yes" : "no") +
               ", highest row in view " + std::to_string(highest) + " of " +
               std::to_string(page->messageList()->model()->rowCount());
    }
};

TEST_F(ChatScrollDesktopTest, TheWheelSpunUpFastReachesTheFirstMessage) {
    // 1,000 messages of every kind with the friend: fifty older pages.
    constexpr int kMessages = 1000;
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_TRUE(control(QStringLiteral("/seed"), {{QStringLiteral("userID"), me},
                                                  {QStringLiteral("peerUserID"), friendId},
                                                  {QStringLiteral("conversations"), 0},
                                                  {QStringLiteral("messages"), kMessages}})
                    .ok());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(QStringLiteral("c2c_") + friendId);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !chatState(page).messages.isEmpty() && !chatState(page).isLoading; },
                          kStepMs));
    settle();

    // The wheel over the messages, spun up in quick bursts of many notches,
    // as long as the first message is not in sight.
    moveTo(centreOf(page->messageList()->list()->viewport()));
    for (int burst = 0; burst < 200 && !oldestInView(page); ++burst)
        xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("40"), QStringLiteral("--delay"),
                 QStringLiteral("2"), QStringLiteral("4")});
    EXPECT_TRUE(waitUntil([&] { return oldestInView(page); }, kStepMs)) << where(page);
    EXPECT_GT(chatState(page).messages.size(), kMessages) << where(page);  // and the demo chat's own
    // The last page done, no spinner is left over the first message.
    EXPECT_TRUE(waitUntil([&] { return !page->messageList()->isPageLoading(); }, kStepMs));
    for (QWidget* spinner : page->findChildren<QWidget*>(QStringLiteral("chatLoadingMore")))
        EXPECT_FALSE(spinner->isVisible());
    screenshot(QStringLiteral("chat-scrolled-to-the-first-message"));
}

}  // namespace
}  // namespace velora::test
