/*
 * Checks the chat history search: first the text rules on hand-made states and messages, then the
 * desktop dialog and the full page, driven by clicks and keys over messages sent by bob. In both
 * pages a keyword or filter goes to the session, the session's state fills the results list, and
 * opening a hit leads to the /chat route with the message to locate in its query. Work is queued,
 * so the tests drain events, or advance the fixture's clock, before they read the outcome.
 */
#include "chat_core_harness.h"
#include "conversation_fixture.h"
#include "test_util.h"

#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/chat/presentation/chat_history/pages/chat_history_member_picker.h"
#include "features/chat/presentation/chat_history/pages/chat_history_results.h"
#include "features/chat/presentation/chat_history/pages/chat_history_session.h"
#include "features/chat/presentation/chat_history/pages/chat_history_texts.h"
#include "features/chat/presentation/chat_history/pages/desktop_chat_history_page.h"
#include "features/chat/presentation/chat_history/pages/mobile_chat_history_page.h"
#include "features/chat/presentation/chat_history/providers/chat_history_provider.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/preferences/font_size_provider.h"
#include "shared/widgets/positioned_list/positioned_list.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <QAction>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

namespace velora::test {
namespace {

// Returns the first value under the key, or a marker that no test expects, so that a missing
// parameter is not mistaken for an empty one.
QString queryValue(const QString& location, const QString& key) {
    for (const auto& [k, v] : parseLocation(location).query)
        if (k == key) return v;
    return QStringLiteral("<absent>");
}

GroupMember member(const QString& id, const QString& nick, const QString& card = QString()) {
    GroupMember m;
    m.userID = id;
    m.nickName = nick;
    m.nameCard = card;
    return m;
}

ChatMessage messageAt(qint64 seconds, const QString& id = QStringLiteral("m")) {
    ChatMessageFields f;
    f.msgId = id;
    f.timestamp = seconds;
    return ChatMessage(std::move(f));
}

// The filter decides first. The member filter asks for a choice while the id is null or empty,
// whatever the keyword, and the file filter reports no files even with the keyword x. With the
// filter on all the keyword counts, and there a single space is a keyword: it gives the text for
// no matches, not the prompt.
TEST(ChatHistoryTextsTest, EmptyTextsFollowFilterMemberAndKeyword) {
    struct Case {
        FilterType filter;
        std::optional<QString> member;
        QString keyword;
        QString text;
    };
    for (const Case& c : {Case{FilterType::member, std::nullopt, "", "请选择要查看的群成员"},
                          Case{FilterType::member, QStringLiteral(""), "x", "请选择要查看的群成员"},
                          Case{FilterType::member, QStringLiteral("bob"), "", "暂无该成员的消息"},
                          Case{FilterType::all, std::nullopt, "", "请输入关键词搜索聊天记录"},
                          Case{FilterType::file, std::nullopt, "x", "暂无文件消息"},
                          Case{FilterType::image, std::nullopt, "", "暂无图片消息"},
                          Case{FilterType::video, std::nullopt, "", "暂无视频消息"},
                          Case{FilterType::all, std::nullopt, " ", "未找到匹配的消息"}}) {
        ChatHistoryState s;
        s.filterType = c.filter;
        s.selectedMemberID = c.member;
        s.searchKeyword = c.keyword;
        EXPECT_EQ(ChatHistoryTexts::emptyText(s), c.text) << int(c.filter) << c.keyword.toStdString();
    }
}

// Times are built and expected in local time, so the result does not depend on the machine's zone.
// Seconds are dropped (09:07:41 gives 09:07), hours and minutes are padded while month and day are
// not, and a timestamp of 0 gives an empty text.
TEST(ChatHistoryTextsTest, RowTimesAndTimeHeaders) {
    const qint64 morning = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 41)).toSecsSinceEpoch();
    EXPECT_EQ(ChatHistoryTexts::rowTime(morning), QStringLiteral("2024年3月5日 09:07"));
    EXPECT_EQ(ChatHistoryTexts::rowTime(QDateTime(QDate(2023, 12, 25), QTime(23, 59)).toSecsSinceEpoch()),
              QStringLiteral("2023年12月25日 23:59"));
    EXPECT_EQ(ChatHistoryTexts::rowTime(0), QString());

    const qint64 ten = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)).toSecsSinceEpoch();
    // Asks about each index in turn, since the answer for a message depends on its neighbour in
    // the list.
    const auto headers = [](const QList<qint64>& times) {
        QList<ChatMessage> messages;
        for (qint64 t : times) messages.append(messageAt(t));
        QList<bool> shown;
        for (qsizetype i = 0; i < messages.size(); ++i) shown.append(ChatHistoryTexts::showsTimeHeader(messages, i));
        return shown;
    };
    EXPECT_EQ(headers({ten, ten + 299}), (QList<bool>{true, false}));
    // The limit is inclusive: 299 s stay under one header, 300 s start a new one.
    EXPECT_EQ(headers({ten, ten + 300}), (QList<bool>{true, true}));
    EXPECT_EQ(headers({ten + 300, ten}), (QList<bool>{true, true}));  // newest first, too
    // The gap is measured to the previous message, not to the last header: the third message comes
    // 400 s after the header but only 200 s after the second message, so it gets none.
    EXPECT_EQ(headers({ten, ten + 200, ten + 400}), (QList<bool>{true, false, false}));
}

// In a group the member list wins with the name card, so bob shows as Bobby although the message
// says B. A sender who is not in the list falls back to the nickname carried by the message, then
// to the id.
TEST(ChatHistoryTextsTest, SenderNamesFallBackFromMemberToNicknameToId) {
    const QList<GroupMember> members{member("bob", "Bob", "Bobby")};
    const auto message = [](const char* conversation, std::optional<QString> sender, std::optional<QString> nick) {
        ChatMessageFields f;
        f.conversationID = QString::fromLatin1(conversation);
        f.senderID = std::move(sender);
        f.senderNickname = std::move(nick);
        return ChatMessage(std::move(f));
    };
    EXPECT_EQ(ChatHistoryTexts::senderName(message("group_g", "bob", "B"), members), QStringLiteral("Bobby"));
    EXPECT_EQ(ChatHistoryTexts::senderName(message("group_g", "carol", "Carol"), members), QStringLiteral("Carol"));
    // An empty nickname is a value and is returned as it is; only a missing one falls through to
    // the id.
    EXPECT_EQ(ChatHistoryTexts::senderName(message("group_g", "carol", ""), members), QString());
    EXPECT_EQ(ChatHistoryTexts::senderName(message("group_g", "carol", std::nullopt), std::nullopt),
              QStringLiteral("carol"));
    // One-to-one chats do not consult the member list: bob is in it as Bobby, yet his id is shown.
    EXPECT_EQ(ChatHistoryTexts::senderName(message("c2c_bob", "bob", std::nullopt), members), QStringLiteral("bob"));
    EXPECT_EQ(ChatHistoryTexts::senderName(message("c2c_bob", std::nullopt, std::nullopt), {}), QString());
}

// Puts the pages into a window with a working router: /home is the parent for dialogs,
// /chat_history/:conversationID builds the full page, and /chat is a blank page that notes whether
// its conversation was in the list when it was opened.
class ChatHistoryPagesTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        if (HasFatalFailure()) return;
        // A fixed size, because the dialog's expected height is a share of the window's.
        window_.resize(968, 711);
        config_.initialLocation = QStringLiteral("/home");
        // The page is handed to the router and also kept in home_, the widget the dialogs are
        // opened on.
        config_.routes.push_back(Route::page(QStringLiteral("/home"), QStringLiteral("home"), PageKind::Plain,
                                             [this](const RouteState&) { return home_ = new QWidget; }));
        config_.routes.push_back(Route::page(
            QStringLiteral("/chat_history/:conversationID"), QStringLiteral("chat_history"), PageKind::Plain,
            [this](const RouteState& s) {
                const QString id = s.pathParameter(QStringLiteral("conversationID"));
                // The prefix of the id tells a group from a one-to-one chat: group_g1 gives true,
                // c2c_bob false.
                return new MobileChatHistoryPage(container_.get(), id, id.startsWith(QStringLiteral("group_")));
            }));
        config_.routes.push_back(Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain,
                                             [this](const RouteState& s) {
                                                 // Looked up while the page is being built, so the
                                                 // flag holds the state at the moment of opening; a
                                                 // conversation listed only later would not count.
                                                 listedWhenChatOpened_ = list()
                                                     ->findById(s.queryParameterOr(QStringLiteral("conversationID"),
                                                                                   QString()))
                                                     .has_value();
                                                 return new QWidget;
                                             }));
        // Comes after the last route has been added, as the router is given the configuration
        // here.
        router_ = std::make_unique<Router>(config_, &window_);
        auto* frame = new QVBoxLayout(&window_);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(router_->view());
        window_.show();
    }
    void TearDown() override {
        // The router goes first and the queue is drained after it, so that whatever the pages
        // leave behind still runs while ChatFixture's container and clock exist.
        router_.reset();
        drainEvents();
        ChatFixture::TearDown();
    }

    // No file is uploaded: the message is a custom one whose JSON payload merely states a URL, a
    // name and a size.
    void sendFile(const QString& name) {
        QJsonObject payload;
        payload.insert(QStringLiteral("type"), QStringLiteral("file"));
        payload.insert(QStringLiteral("fileUrl"), QString(QStringLiteral("https://files.example/") + name));
        payload.insert(QStringLiteral("fileName"), name);
        payload.insert(QStringLiteral("fileSize"), 2048);
        sendCustom(*bob_, QStringLiteral("alice"), QString::fromUtf8(QJsonDocument(payload).toJson()));
    }
    // Shows the dialog over home_ and drains once, so the caller gets a page whose first queued
    // work has run. The caller ends it, with finish or by opening a hit.
    DesktopChatHistoryPage* openDialog(const QString& conversationID, bool group,
                                       const std::optional<QString>& name) {
        auto* page = DesktopChatHistoryPage::show(home_, conversationID, group, name);
        drainEvents();
        return page;
    }
    // Steps the fixture's clock by 100 ms up to 50 times, 5 s in all, and drains after each step,
    // for tasks that wait on timers. A task that does not complete gives false and fails the
    // caller's assertion instead of hanging the run.
    template <typename Task>
    bool finish(Task& task) {
        for (int i = 0; i < 50 && !task.isReady(); ++i) {
            clock_->advance(Clock::Ms(100));
            drainEvents();
        }
        return task.isReady();
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4)); }

    QWidget window_;
    RouterConfig config_;
    std::unique_ptr<Router> router_;
    QWidget* home_ = nullptr;
    // Stays false until /chat is built, so a test that expects true also proves that the chat was
    // opened.
    bool listedWhenChatOpened_ = false;
};

TEST_F(ChatHistoryPagesTest, AOneToOneDialogHasNoMemberFilterAndStartsWithThePrompt) {
    auto* page = openDialog(QStringLiteral("c2c_bob"), false, QStringLiteral("Bob"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->filterLabels().keys(),
              (QStringList{"全部", "图片", "文件", "视频"}));  // QMap order; no "群成员"
    EXPECT_EQ(page->findChild<ElidedLineLabel*>(QStringLiteral("chatHistoryTitle"))->fullText(),
              QStringLiteral("与\"Bob\"的聊天记录"));
    EXPECT_EQ(DesktopChatHistoryPage::titleFor(QStringLiteral("Bob")), QStringLiteral("与\"Bob\"的聊天记录"));
    EXPECT_EQ(DesktopChatHistoryPage::titleFor(std::nullopt), QStringLiteral("聊天记录"));
    EXPECT_EQ(page->results()->shownBody(), QStringLiteral("empty"));
    EXPECT_EQ(page->results()->emptyLabel()->text(), QStringLiteral("请输入关键词搜索聊天记录"));
    EXPECT_EQ(page->card()->width(), 700);
    // The height is cut, not rounded: 711 * 0.8 = 568.8 gives 568.
    EXPECT_EQ(page->card()->height(), int(window_.height() * 0.8));
    EXPECT_EQ(page->searchField()->placeholderText(), QStringLiteral("搜索"));
    page->finish(false);
}

TEST_F(ChatHistoryPagesTest, EnterSearchesUntrimmedAndClearingBringsThePromptBack) {
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("see you at noon"));
    auto* page = openDialog(QStringLiteral("c2c_bob"), false, QStringLiteral("Bob"));
    QLineEdit* field = page->searchField();
    // The leading space is part of the search; it still matches because the sent text has a space
    // before noon.
    field->setText(QStringLiteral(" noon"));
    EXPECT_TRUE(page->clearAction()->isVisible());
    // Drained before the check, so that a search wrongly started by typing would show.
    drainEvents();
    EXPECT_EQ(page->session()->state().searchKeyword, QString());  // typing alone searches nothing
    QTest::keyClick(field, Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(page->session()->state().searchKeyword, QStringLiteral(" noon"));
    EXPECT_EQ(page->results()->shownBody(), QStringLiteral("list"));
    ASSERT_EQ(page->results()->model()->messages().size(), 1);

    // Clearing resets the search by itself, with no Enter in between.
    page->clearAction()->trigger();
    drainEvents();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(page->results()->shownBody(), QStringLiteral("empty"));
    EXPECT_EQ(page->results()->emptyLabel()->text(), QStringLiteral("请输入关键词搜索聊天记录"));
    page->finish(false);
}

// A keyword in the field is the dialog's search when the tab changes: typed
// and searched with Enter, or typed only, a change of tab and back to "全部"
// shows its hits, never the prompt for a keyword.
TEST_F(ChatHistoryPagesTest, TabChangesKeepTheKeywordInTheFieldAndItsHits) {
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("see you at noon"));
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("noon is fine"));
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("kiwi for lunch"));
    sendFile(QStringLiteral("noon-plan.pdf"));
    auto* page = openDialog(QStringLiteral("c2c_bob"), false, QStringLiteral("Bob"));
    QLineEdit* field = page->searchField();
    // Collects the text of the empty view at each history change, so a prompt that flashes up
    // between two tabs is caught even when hits are shown by the end.
    std::vector<QString> prompts;
    QObject::connect(page->session(), &ChatHistorySession::historyChanged, page, [&] {
        if (page->results()->shownBody() == QStringLiteral("empty")) prompts.push_back(page->results()->emptyLabel()->text());
    });
    // Hits without a text, as a file may be, are let through; those with one must contain the
    // keyword.
    const auto hitsShown = [&](const QString& keyword) {
        EXPECT_EQ(page->session()->state().searchKeyword, keyword);
        EXPECT_EQ(page->results()->shownBody(), QStringLiteral("list"));
        const QList<ChatMessage> hits = page->results()->model()->messages();
        EXPECT_FALSE(hits.isEmpty());
        for (const ChatMessage& m : hits) {
            if (m.text()) {
                EXPECT_TRUE(m.text()->contains(keyword)) << m.text()->toStdString();
            }
        }
    };

    struct Case {
        const char* name;
        QString keyword;
        bool enter;
    };
    // In the second case kiwi is not submitted with Enter, so the tab change has to take it from
    // the field.
    for (const Case& c : {Case{"searched with Enter", QStringLiteral("noon"), true},
                          Case{"typed only", QStringLiteral("kiwi"), false}}) {
        SCOPED_TRACE(c.name);
        field->clear();
        QTest::keyClicks(field, c.keyword);
        if (c.enter) QTest::keyClick(field, Qt::Key_Return);
        drainEvents();
        // Emptying the field above may rightly bring up the prompt, so what was noted up to here
        // does not count.
        prompts.clear();
        for (const QString& tab : {QStringLiteral("文件"), QStringLiteral("图片")}) {
            // There is no drain between this click and the next: the other tab's answer may still
            // be under way when the first tab comes back, and it must not replace the hits there.
            click(page->filterLabels().value(tab));
            // Back before the other tab's answer, and once more after it.
            click(page->filterLabels().value(QStringLiteral("全部")));
            drainEvents();
            hitsShown(c.keyword);
            click(page->filterLabels().value(tab));
            drainEvents();
            click(page->filterLabels().value(QStringLiteral("全部")));
            drainEvents();
            hitsShown(c.keyword);
        }
        // Other empty texts may appear, such as the one for no pictures, since bob sent none; only
        // the prompt for a keyword is ruled out.
        EXPECT_EQ(std::count(prompts.cbegin(), prompts.cend(), QStringLiteral("请输入关键词搜索聊天记录")), 0);
        EXPECT_EQ(field->text(), c.keyword);
    }
    page->finish(false);
}

TEST_F(ChatHistoryPagesTest, FileHitsShowAsRowsAndAClickClosesTheDialogAndOpensTheChatThere) {
    sendFile(QStringLiteral("plan.pdf"));
    sendFile(QStringLiteral("notes.txt"));
    // Loads the conversation list up front; the flag checked at the end tells whether it held the
    // chat when /chat was built.
    run(list()->loadConversations(true));
    auto* page = openDialog(QStringLiteral("c2c_bob"), false, QStringLiteral("Bob"));
    click(page->filterLabels().value(QStringLiteral("文件")));
    drainEvents();
    // A keyword stored without a search: it travels to the chat encoded.
    page->session()->history()->setSearchKeyword(QStringLiteral("a&b c"));
    ASSERT_EQ(page->results()->shownBody(), QStringLiteral("list"));
    // Holds the messages by value, so they can still be compared after the dialog and its model
    // have closed.
    const QList<ChatMessage> hits = page->results()->model()->messages();
    ASSERT_EQ(hits.size(), 2);
    QWidget* row = page->results()->list()->rowWidget(0);
    ASSERT_TRUE(row);
    const auto sender = row->findChild<ElidedLineLabel*>(QStringLiteral("chatHistorySender"));
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->fullText(), QStringLiteral("Bob"));
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("chatHistoryTime"))->text(),
              ChatHistoryTexts::rowTime(hits.first().timestamp()));
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("chatHistoryChevron"))->text(), QStringLiteral("›"));

    QSignalSpy closed(page, &WindowCard::finished);
    // Opening is asynchronous, so finish steps the clock until the task is done. Index 1 shows
    // that the chosen hit is located, not simply the first.
    auto opening = page->openChatAt(1);
    ASSERT_TRUE(finish(opening));
    EXPECT_EQ(closed.count(), 1);
    const QString location = router_->currentLocation();
    EXPECT_EQ(parseLocation(location).path, QStringLiteral("/chat"));
    EXPECT_EQ(queryValue(location, QStringLiteral("conversationID")), QStringLiteral("c2c_bob"));
    EXPECT_EQ(queryValue(location, QStringLiteral("locateMessageId")), hits.at(1).msgId());
    // Unencoded, the & would end the value at a and start another parameter; reading back a&b c
    // shows that the keyword came through whole.
    EXPECT_EQ(queryValue(location, QStringLiteral("searchKeyword")), QStringLiteral("a&b c"));
    EXPECT_TRUE(listedWhenChatOpened_);
}

// A hit opens wherever it is clicked, on its text as beside it; a drag over
// the text only selects, and the click that clears that selection only clears it.
TEST_F(ChatHistoryPagesTest, AClickOnAHitsTextOpensItAndADragOverItOnlySelects) {
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("meet at the north pier tonight"));
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("the pier is closed"));
    run(list()->loadConversations(true));
    auto* page = openDialog(QStringLiteral("c2c_bob"), false, QStringLiteral("Bob"));
    ASSERT_TRUE(page);
    QTest::keyClicks(page->searchField(), QStringLiteral("pier"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    drainEvents();
    const QList<ChatMessage> hits = page->results()->model()->messages();
    ASSERT_EQ(hits.size(), 2);
    QWidget* row = page->results()->list()->rowWidget(1);
    ASSERT_TRUE(row);
    auto* text = row->findChild<TextMessage*>();
    ASSERT_TRUE(text && text->isVisible());
    DocumentTextView* view = text->textView();
    // The events go to the native window, not straight to a widget, so Qt finds the receiver under
    // the pointer as it does for a real mouse.
    QWindow* native = window_.windowHandle();
    // The window handle takes window coordinates, so points in the text view are mapped up to
    // window_.
    const auto at = [&](QPoint point) { return view->mapTo(&window_, point); };
    QSignalSpy closed(page, &WindowCard::finished);

    // The mouse pressed on the text and dragged over its first half.
    const QPoint from = at(QPoint(2, view->height() / 2));
    const QPoint to = at(QPoint(view->width() / 2, view->height() / 2));
    QTest::mousePress(native, Qt::LeftButton, {}, from);
    QTest::mouseMove(native, to);
    QTest::mouseRelease(native, Qt::LeftButton, {}, to);
    drainEvents();
    EXPECT_FALSE(view->selectedText().isEmpty());
    // The release that ends a drag is not a click on the row, so the dialog must still be open.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(router_->currentPath(), QStringLiteral("/home"));

    // A click that takes the selection away only does that; the next click
    // on the text opens the hit.
    QTest::mouseClick(native, Qt::LeftButton, {}, at(view->rect().center()));
    drainEvents();
    EXPECT_TRUE(view->selectedText().isEmpty());
    EXPECT_EQ(closed.count(), 0);
    clock_->advance(Clock::Ms(600));  // a second click, not a double press
    QTest::mouseClick(native, Qt::LeftButton, {}, at(view->rect().center()));
    // A mouse click leaves no task to wait on, so the path is polled instead, for at most 50 steps
    // of 100 ms.
    for (int i = 0; i < 50 && router_->currentPath() != QStringLiteral("/chat"); ++i) {
        clock_->advance(Clock::Ms(100));
        drainEvents();
    }
    EXPECT_EQ(closed.count(), 1);
    ASSERT_EQ(router_->currentPath(), QStringLiteral("/chat"));
    EXPECT_EQ(queryValue(router_->currentLocation(), QStringLiteral("locateMessageId")), hits.at(1).msgId());
}

// The dialog's and the full page's hits grow with the font size while open.
TEST_F(ChatHistoryPagesTest, BothPagesFollowAFontSizeChangeWhileOpen) {
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("see you at noon"));
    // Sets the scale explicitly, so the later change to 1.6 is an increase whatever the provider
    // started with.
    container_->read(fontSizeProvider)->setState(1.0);
    auto* dialog = openDialog(QStringLiteral("c2c_bob"), false, QStringLiteral("Bob"));
    // The page is pushed while the dialog is still open, so that one font change has to reach
    // both.
    router_->push(QStringLiteral("/chat_history/c2c_bob"));
    auto* page = qobject_cast<MobileChatHistoryPage*>(router_->currentPage());
    ASSERT_TRUE(dialog && page);
    for (ChatHistorySession* session : {dialog->session(), page->session()}) session->submitKeyword(QStringLiteral("noon"));
    drainEvents();
    // Reads the size of the first letter from the document. charFormat describes the character
    // before the cursor, hence the step forward; 0 means that there is no row or no text in it.
    const auto textPixels = [](ChatHistoryResults* results) {
        QWidget* row = results->list()->rowWidget(0);
        auto* text = row ? row->findChild<TextMessage*>() : nullptr;
        if (!text) return 0;
        QTextCursor cursor(text->textView()->document());
        cursor.movePosition(QTextCursor::NextCharacter);
        return cursor.charFormat().font().pixelSize();
    };
    const int before = textPixels(dialog->results());
    ASSERT_GT(before, 0);
    ASSERT_EQ(textPixels(page->results()), before);
    container_->read(fontSizeProvider)->setState(1.6);
    // Neither page is reopened or searched again, so larger text can only come from the pages
    // reacting to the provider.
    drainEvents();
    EXPECT_GT(textPixels(dialog->results()), before);
    EXPECT_GT(textPixels(page->results()), before);
    dialog->finish(false);
}

TEST_F(ChatHistoryPagesTest, TheGroupMemberPickerChoosesAMemberAndCloses) {
    const QString groupID = QStringLiteral("g1");
    GroupMembersState members;
    members.members = {member("bob", "Bob"), member("carol", "Carol", "CC")};
    // Seeds the provider under the plain group id, g1, while the conversation id below is
    // group_g1. The picker gets its members from here, without a group being created.
    container_->read(groupMembersProvider, groupID)->setState(members);

    auto* page = openDialog(QStringLiteral("group_g1"), true, QStringLiteral("Team"));
    ASSERT_TRUE(page->filterLabels().contains(QStringLiteral("群成员")));
    // Choosing the member filter brings up the picker as a card of its own, which closes once a
    // row is clicked.
    click(page->filterLabels().value(QStringLiteral("群成员")));
    drainEvents();
    ChatHistoryMemberPicker* picker = page->memberPicker();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->rows().size(), 2);
    // The name card comes before the nickname Carol, and the name shown here is also the one the
    // session stores below.
    EXPECT_EQ(picker->rows().at(1)->findChild<QLabel*>(QStringLiteral("chatHistoryMemberName"))->text(),
              QStringLiteral("CC"));
    QSignalSpy closed(picker, &WindowCard::finished);
    QTest::mouseClick(picker->rows().at(1), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(closed.count(), 1);
    const ChatHistoryState s = page->session()->state();
    EXPECT_EQ(s.filterType, FilterType::member);
    EXPECT_EQ(s.selectedMemberID, QStringLiteral("carol"));
    EXPECT_EQ(s.selectedMemberName, QStringLiteral("CC"));
    // Carol has sent nothing, so the list stays empty, but the text has moved on from asking for a
    // member to reporting no messages from her.
    EXPECT_EQ(page->results()->emptyLabel()->text(), QStringLiteral("暂无该成员的消息"));
    page->finish(false);
}

TEST_F(ChatHistoryPagesTest, TheFullPageTrimsItsButtonAndLeavesItselfBelowTheChat) {
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("first"));
    // 301 s is just past the 300 s limit, so the second message gets a time header of its own.
    clock_->advance(Clock::Ms(301'000));
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("second first"));
    router_->push(QStringLiteral("/chat_history/c2c_bob"));
    auto* page = qobject_cast<MobileChatHistoryPage*>(router_->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->filterPills().size(), 4);  // no "群成员" one-to-one
    EXPECT_EQ(page->searchField()->placeholderText(), QStringLiteral("输入搜索内容"));

    // Spaces alone are trimmed to nothing and leave the keyword empty. The button here trims,
    // while Enter in the dialog does not.
    page->searchField()->setText(QStringLiteral("   "));
    click(page->searchButton());
    drainEvents();
    EXPECT_EQ(page->session()->state().searchKeyword, QString());
    page->searchField()->setText(QStringLiteral("  first "));
    click(page->searchButton());
    drainEvents();
    EXPECT_EQ(page->session()->state().searchKeyword, QStringLiteral("first"));
    ASSERT_EQ(page->results()->model()->messages().size(), 2);
    // Both rows laid out as another's, each with its own time header (301 s apart).
    for (int i = 0; i < 2; ++i) {
        QWidget* row = page->results()->list()->rowWidget(i);
        ASSERT_TRUE(row);
        auto* bubble = row->findChild<MessageBubble*>();
        ASSERT_TRUE(bubble);
        EXPECT_FALSE(bubble->ownSide());
        EXPECT_TRUE(bubble->findChild<QWidget*>(QStringLiteral("timeHeader")));
        EXPECT_TRUE(row->findChild<QPushButton*>(QStringLiteral("chatHistoryGo")));
    }

    click(page->results()->list()->rowWidget(0)->findChild<QPushButton*>(QStringLiteral("chatHistoryGo")));
    for (int i = 0; i < 50 && parseLocation(router_->currentLocation()).path != QStringLiteral("/chat"); ++i) {
        clock_->advance(Clock::Ms(100));
        drainEvents();
    }
    ASSERT_EQ(parseLocation(router_->currentLocation()).path, QStringLiteral("/chat"));
    EXPECT_EQ(queryValue(router_->currentLocation(), QStringLiteral("searchKeyword")), QStringLiteral("first"));
    router_->pop();
    // The very same page object comes back, so it was kept below the chat and not built anew.
    EXPECT_EQ(router_->currentPage(), page);
}

TEST_F(ChatHistoryPagesTest, ScrollingNearTheEndAsksForTheNextPage) {
    // 45 matching messages make pages of 20, 20 and 5, so even after the second page there is more
    // to fetch.
    for (int i = 0; i < 45; ++i) sendText(*bob_, QStringLiteral("alice"), QStringLiteral("line %1").arg(i));
    auto* page = openDialog(QStringLiteral("c2c_bob"), false, std::nullopt);
    page->searchField()->setText(QStringLiteral("line"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    drainEvents();
    ASSERT_EQ(page->session()->state().messages.size(), 20);
    ASSERT_TRUE(page->session()->state().hasMore);
    PositionedList* list = page->results()->list();
    EXPECT_LT(list->liveRowCount(), 21);  // built only near the view
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Half way down is still too far from the end to trigger a load.
    bar->setValue(int(bar->maximum() * 0.5));
    drainEvents();
    EXPECT_EQ(page->session()->state().currentPage, 1);
    // The jump to the end loads one page, not all the rest: 20 hits become 40.
    bar->setValue(bar->maximum());
    drainEvents();
    EXPECT_EQ(page->session()->state().currentPage, 2);
    EXPECT_EQ(page->session()->state().messages.size(), 40);
    page->finish(false);
}

// The pictures tab fills page by page, and rows built before a page came stay:
// a click on a picture of such a row opens the preview with every picture
// listed by then, not only those of the first page.
TEST_F(ChatHistoryPagesTest, APictureOpensThePreviewWithEveryPictureListedWhenClicked) {
    // createImageMessage takes a file path, so real images are written; QTemporaryDir removes them
    // when it goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 25 pictures make one full page of 20 and a second one of 5.
    for (int i = 0; i < 25; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(path));
        const auto created = run(bob_->messages().createImageMessage(path));
        ASSERT_TRUE(created.hasData());
        ASSERT_EQ(run(bob_->messages().sendMessage(*created.data, QStringLiteral("alice"), {})).code, 0);
    }
    // The preview window records what it was opened with.
    QList<QJsonObject> previews;
    // Registers a handler for the preview kind that opens nothing: it parses the window's
    // arguments as JSON, keeps them in previews and reports success.
    DesktopWindowManager::registerWindowKind(WindowType::mediaPreview, [&previews](Engine* e) -> QCoro::Task<bool> {
        previews.append(QJsonDocument::fromJson(e->arguments().toUtf8()).object());
        co_return true;
    });
    // Declared after previews, so it runs before that list is destroyed and resets the window
    // managers while the handler's reference to it is still valid.
    const auto windows = qScopeGuard([] {
        DesktopWindowManager::instance().resetForTest();
        MultiWindow::instance().resetForTest();
    });

    auto* page = openDialog(QStringLiteral("c2c_bob"), false, std::nullopt);
    click(page->filterLabels().value(QStringLiteral("图片")));
    ASSERT_TRUE(waitUntil([&] { return page->session()->state().messages.size() == 20; }));
    // Down the list, noting the pictures built, until the second page comes.
    PositionedList* list = page->results()->list();
    QScrollBar* bar = list->verticalScrollBar();
    // Keyed by row. A QPointer turns null when its widget is deleted, as can happen to rows that
    // have scrolled out of view.
    QMap<int, QPointer<ImageMessage>> built;
    // The condition also does the work: each poll notes the pictures present and scrolls on by 40
    // px. It looks for the second page first, so nothing built after that page came is noted.
    ASSERT_TRUE(waitUntil([&] {
        if (page->session()->state().messages.size() == 25) return true;
        for (int row = 0; row < 20; ++row)
            if (QWidget* widget = list->rowWidget(row)) built.insert(row, widget->findChild<ImageMessage*>());
        bar->setValue(bar->value() + 40);
        return false;
    }));
    // The newest of them still shown: its row was built before the second page.
    int row = -1;
    // Map keys rise, so the last match is the row furthest down whose noted picture is still alive
    // and still in the list.
    for (auto it = built.cbegin(); it != built.cend(); ++it)
        if (it.value() && list->rowWidget(it.key())) row = it.key();
    ASSERT_GE(row, 0);
    QPointer<ImageMessage> last = built.value(row);
    // Taken before the click, to find the picture again in the preview by its message id.
    const QString lastId = list->rowWidget(row)->findChild<MessageBubble*>()->message().msgId();

    QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !previews.isEmpty(); }));
    const QJsonArray items = previews.first().value(QStringLiteral("mediaList")).toArray();
    // 25, not 20: the clicked row was built when only the first page was known, so the pictures
    // have to be gathered at the click.
    EXPECT_EQ(items.size(), 25);
    const int at = previews.first().value(QStringLiteral("currentIndex")).toInt();
    // The index is checked through the message id, which holds in whatever order the preview lists
    // the pictures.
    EXPECT_EQ(items.at(at).toObject().value(QStringLiteral("msgId")).toString(), lastId);

    page->finish(false);
}

}  // namespace
}  // namespace velora::test
