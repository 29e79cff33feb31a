// The chat page end to end as it follows the moment: a search hit for the
// chat already open reaches that chat page (one page, the text being typed
// kept), and the row menu is worked out when it opens, by the clock and my
// group role at that moment.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/search/presentation/pages/search_page_parts.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace velora::test {
namespace {

// The client's clock moved forward by `offsetMs`; its timers run as on the system clock.
class AdvancedClock final : public Clock {
public:
    AdvancedClock() { Clock::install(this); }
    ~AdvancedClock() override { Clock::install(nullptr); }
    qint64 nowMs() const override { return system_.nowMs() + offsetMs; }
    ClockTimer singleShot(Ms delay, QObject* context, std::function<void()> fn) override {
        return system_.singleShot(delay, context, std::move(fn));
    }
    qint64 offsetMs = 0;

private:
    SystemClock system_;
};

class ChatPageMomentE2E : public ClientE2ETest {
protected:
    // The chat pages on the router's stack.
    int chatPagesOnStack() const {
        int n = 0;
        for (const QString& location : client->router()->stackLocations())
            if (location.startsWith(QStringLiteral("/chat?"))) ++n;
        return n;
    }

    // A right click on the message's bubble: the entries of the menu that
    // opens; then a click on the chat's title closes it again.
    QStringList menuEntriesOf(DesktopChatPage* page, const QString& msgID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        if (!bubble) return {};
        QWidget* window = client->engine()->window();
        QWidget* content = bubble->bubbleContent();
        const QPoint at = content->mapTo(window, content->rect().center());
        const QWidget* under = window->childAt(at);
        const std::string met = under ? under->metaObject()->className() : "nothing";
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
        QStringList offered;
        const bool opened = waitUntil([&] {
            offered.clear();
            for (QWidget* e : window->findChildren<QWidget*>(QStringLiteral("menuEntry")))
                if (e->isVisible()) offered << e->accessibleName();
            return !offered.isEmpty();
        }, kStepMs);
        EXPECT_TRUE(opened) << "no menu for " << msgID.toStdString() << "; the click met " << met;
        QWidget* title = page->titleLabel();
        QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* e : window->findChildren<QWidget*>(QStringLiteral("menuEntry")))
                if (e->isVisible()) return false;
            return true;
        }, kStepMs)) << "the menu stayed open";
        return offered;
    }
};

TEST_F(ChatPageMomentE2E, e2eASearchHitForTheOpenChatReachesItsPageAndKeepsTheTextBeingTyped) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    const Answer sent = control(QStringLiteral("/messages"),
                                {{QStringLiteral("sender"), friendId},
                                 {QStringLiteral("receiver"), me},
                                 {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                                 {QStringLiteral("element"), QJsonObject{{QStringLiteral("text"), QStringLiteral("meet at the quayside")}}}});
    ASSERT_TRUE(sent.ok()) << sent.msg().toStdString();
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : client->container()->read(chatProvider, chat)->state().messages)
            if (m.text() == QStringLiteral("meet at the quayside")) return true;
        return false;
    }, kStepMs));

    // ---- Half a reply typed in the open chat.
    ChatInputEditor* editor = page->inputBar()->editor();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, editor->viewport()->rect().center());
    QTest::keyClicks(editor, QStringLiteral("on my way to"));
    ASSERT_EQ(page->inputBar()->getText(), QStringLiteral("on my way to"));

    // ---- Ctrl+F, the word, the one hit in this chat.
    pressOnWindow(Qt::Key_F, Qt::ControlModifier);
    auto* bar = client->engine()->window()->findChild<DesktopSearchBar*>();
    ASSERT_TRUE(bar);
    QTest::keyClicks(bar->field(), QStringLiteral("quayside"));
    DesktopSearchResultsOverlay* overlay = nullptr;
    int hitRow = -1;
    ASSERT_TRUE(waitUntil([&] {
        overlay = client->engine()->window()->findChild<DesktopSearchResultsOverlay*>();
        if (!overlay || !overlay->isVisible()) return false;
        for (int row = 0; row < overlay->model()->rowCount(); ++row)
            if (overlay->model()->rowAt(row)->kind == SearchResultsModel::Kind::conversation) hitRow = row;
        return hitRow >= 0 && overlay->model()->searchState().messageResults.first().messageCount == 1;
    }, kStepMs));
    const QString hit = overlay->model()->searchState().messageResults.first().currentMessage()->msgId();
    QListView* list = overlay->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(overlay->model()->index(hitRow)).center());

    // ---- The same chat page, asked to locate the hit; the reply still there.
    ASSERT_TRUE(waitUntil([&] { return page->locateMessageId() == std::optional<QString>(hit); }, kStepMs))
        << client->location().toStdString();
    EXPECT_EQ(client->page(), page);
    EXPECT_EQ(chatPagesOnStack(), 1) << client->router()->stackLocations().join(u' ').toStdString();
    EXPECT_EQ(client->engine()->window()->findChildren<DesktopChatPage*>().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return page->messageList()->rowOfMessage(hit) >= 0; }, kStepMs));
    EXPECT_EQ(page->inputBar()->getText(), QStringLiteral("on my way to"));
    snapshot(QStringLiteral("chat-moment-1-hit-reached"));
}

TEST_F(ChatPageMomentE2E, e2eAfter121SecondsMyOwnMessageHasNoRevokeWhileTheOwnerKeepsItOnAMembersMessage) {
    AdvancedClock clock;
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(friendId.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    // The first demo account owns it, the second is a member.
    const QString demoGroup = listedDemoGroup();
    ASSERT_FALSE(demoGroup.isEmpty());
    const QString groupID = demoGroup.mid(QStringLiteral("group_").size());

    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    DesktopChatPage* page = openFromList(demoGroup);
    ASSERT_TRUE(page);
    const auto created = run(other->sdk()->messages().createTextMessage(QStringLiteral("members can write too")));
    ASSERT_TRUE(created.hasData());
    ASSERT_EQ(run(other->sdk()->messages().sendMessage(*created.data, QString(), groupID)).code, 0);
    const QString members = sentMessageWithText(demoGroup, QStringLiteral("members can write too"));
    typeAndSend(page, QStringLiteral("the owner speaks"));
    const QString mine = sentMessageWithText(demoGroup, QStringLiteral("the owner speaks"));
    ASSERT_FALSE(members.isEmpty());
    ASSERT_FALSE(mine.isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        return client->container()->read(groupDetailProvider, groupID)->state().group.has_value();
    }, kStepMs));

    // ---- Just sent: "撤回" on both, second in the menu.
    EXPECT_EQ(menuEntriesOf(page, mine).value(1), QStringLiteral("撤回"));
    EXPECT_EQ(menuEntriesOf(page, members).value(1), QStringLiteral("撤回"));

    // ---- 121 s later, nothing else happening: mine has no "撤回", the member's keeps it.
    clock.offsetMs = 121'000;
    const QStringList own = menuEntriesOf(page, mine);
    EXPECT_FALSE(own.isEmpty());
    EXPECT_FALSE(own.contains(QStringLiteral("撤回"))) << own.join(u',').toStdString();
    EXPECT_EQ(menuEntriesOf(page, members).value(1), QStringLiteral("撤回"));
    snapshot(QStringLiteral("chat-moment-2-late-menu"));
}

}  // namespace
}  // namespace velora::test
