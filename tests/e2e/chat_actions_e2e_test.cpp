// The chat page's row menu and contact sidebar end to end, with mouse and
// keys: the first demo account quotes the second's message and the friend's
// device receives the quote; two messages go to the demo group as one merged
// record; an own message is revoked and the friend's device learns of it;
// the sidebar gives the friend a remark the title shows, and pins the chat.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"

#include <functional>
#include <memory>

namespace velora::test {
namespace {

using ChatActionsE2E = ClientE2ETest;

TEST_F(ChatActionsE2E, e2eQuoteForwardRevokeRemarkAndPin) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const QString demoGroup = listedDemoGroup();
    ASSERT_FALSE(demoGroup.isEmpty());

    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    Inbox inbox;
    const auto listening = listenOnOtherDevice(inbox);

    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    const auto created = run(other->sdk()->messages().createTextMessage(QStringLiteral("which train tomorrow?")));
    ASSERT_TRUE(created.hasData());
    ASSERT_EQ(run(other->sdk()->messages().sendMessage(*created.data, me, QString())).code, 0);

    // ---- "引用" on the friend's message, a reply: the friend's device has the quote.
    ASSERT_NO_FATAL_FAILURE(quoteAndReply(page, QStringLiteral("which train tomorrow?"),
                                          QStringLiteral("the early one"), inbox));
    snapshot(QStringLiteral("chat-actions-1-quoted"));

    // ---- "多选" on the question, the reply ticked, "合并转发" to the demo group.
    ASSERT_NO_FATAL_FAILURE(forwardMergedToGroup(page, QStringLiteral("which train tomorrow?"),
                                                 QStringLiteral("the early one"), demoGroup, inbox));

    // ---- An own message revoked.
    ASSERT_NO_FATAL_FAILURE(sendAndRevoke(page, QStringLiteral("sent too soon"), inbox));
    snapshot(QStringLiteral("chat-actions-2-revoked"));

    // ---- The sidebar: a remark for the friend, then the chat pinned.
    ASSERT_NO_FATAL_FAILURE(remarkFromSidebar(page, QStringLiteral("Train buddy")));
    ASSERT_NO_FATAL_FAILURE(pinFromSidebar(page));
    snapshot(QStringLiteral("chat-actions-3-sidebar"));
}

}  // namespace
}  // namespace velora::test
