// The merged-record page against the chat core in process: title, time
// headers, menus by kind, nested records through the route, own rows, and a
// failed download with its retry.
#include "im_fixture.h"
#include "op_faults.h"
#include "test_util.h"

#include "im/im_managers/message_manager.h"
#include "features/chat/presentation/pages/merger_detail/merger_message_detail_page.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "shared/preferences/font_size_provider.h"
#include "features/chat/routes/chat_routes.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/positioned_list/positioned_list.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace velora::test {

namespace {

// The text is set for every type, so a menu without Copy comes from the type and not from a
// message with nothing to copy.
ChatMessage message(const QString& id, int type, qint64 ts, bool self = false) {
    ChatMessageFields f;
    f.msgId = id;
    f.type = type;
    f.timestamp = ts;
    f.isSelf = self;
    f.text = QStringLiteral("hi");
    if (type == 9) f.groupTipsData = GroupTipsMessageData{};
    return ChatMessage(f);
}

// Keeps the order of the items, so comparing two lists checks the order of the menu as well as its
// entries.
QStringList labels(const QList<MessageActionMenuItem>& items) {
    QStringList out;
    for (const auto& item : items) out << item.label;
    return out;
}

class MergerPageTest : public ImFixture {
protected:
    void SetUp() override {
        ImFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // here. TearDown still runs after this early return, with both pointers null, which its
        // resets accept.
        if (HasFatalFailure()) return;
        container_ = std::make_unique<ProviderContainer>();
        // The root is a raw pointer and container_ keeps the ownership, so TearDown has to clear
        // it before the container goes.
        ProviderContainer::setRoot(container_.get());
        RouterConfig config;
        config.initialLocation = QStringLiteral("/");
        config.routes = {Route::page(QStringLiteral("/"), QStringLiteral("home"), PageKind::Plain,
                                     [](const RouteState&) { return new QWidget; }),
                         routeMergerMessageDetail()};
        router_ = std::make_unique<Router>(std::move(config));
        router_->view()->resize(800, 900);
        router_->view()->show();
    }
    void TearDown() override {
        // The order matters: pages go with the router while the root container still stands, then
        // the root is cleared, and the container it pointed to is destroyed last.
        router_.reset();
        ProviderContainer::setRoot(nullptr);
        container_.reset();
        ImFixture::TearDown();
    }

    // Sends texts to bob `gaps` seconds apart (the first at once) and merges them; the merged message's id.
    QString sendRecord(const QList<int>& gaps, const QString& title, QStringList extra = {}) {
        // Filled newest first, by prepending: gaps {0, 300, 301} send t0, t1, t2 at 0, 300 and 601
        // s, and ids ends as t2, t1, t0.
        QStringList ids;
        int n = 0;
        for (int gap : gaps) {
            // The clock belongs to the fixture and runs on between calls, so a second record's
            // first gap counts from the last message of the one before.
            clock_->advance(std::chrono::seconds(gap));
            const MessageSendResult sent = run(MessageManager::sendTextMessage(QStringLiteral("t%1").arg(n++), {}, "bob"));
            EXPECT_TRUE(sent.message.has_value());
            if (sent.message) ids.prepend(sent.message->msgId());
        }
        ids = extra + ids;
        const auto merger = run(alice_->messages().createMergerMessage(ids, title, {QStringLiteral("a")}));
        EXPECT_TRUE(merger.hasData()) << merger.desc.toStdString();
        const auto sent = run(alice_->messages().sendMessage(*merger.data, "bob", {}));
        EXPECT_TRUE(sent.hasData()) << sent.desc.toStdString();
        // ASSERT macros need a void function, so a failed send is recorded by the EXPECT above and
        // an empty id is returned.
        return sent.hasData() ? sent.data->msgID : QString();
    }

    // Goes through the router, as the app does. Returns null when the page on top is not a
    // merged-record page, so callers assert the result before using it.
    MergerMessageDetailPage* open(const QString& id, const QString& title) {
        router_->push(MergerMessageDetailPage::location(id, title, QStringLiteral("c2c_bob")));
        auto* page = qobject_cast<MergerMessageDetailPage*>(router_->currentPage());
        // Loading ends on failure as well as on success, so callers still have to check bodyName()
        // for "list" or "error".
        if (page) waitUntil([page] { return !page->isLoading(); });
        QCoreApplication::processEvents();
        return page;
    }

    // Null when the list has no widget built for the row, or when that widget is not a message
    // bubble.
    MessageBubble* row(MergerMessageDetailPage* page, int r) {
        return qobject_cast<MessageBubble*>(page->list()->rowWidget(r));
    }

    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<Router> router_;
};

TEST(MergerPageRules, TimeHeadersAndMenusByKind) {
    const QList<ChatMessage> list{message("a", 1, 1000), message("b", 1, 1300), message("c", 1, 1601)};
    // The first row has no older message to measure a gap from, so it gets a header whatever its
    // time.
    EXPECT_TRUE(MergerMessageDetailPage::shouldShowTime(list, 0));
    EXPECT_FALSE(MergerMessageDetailPage::shouldShowTime(list, 1));  // 300 s: one header
    EXPECT_TRUE(MergerMessageDetailPage::shouldShowTime(list, 2));   // 301 s: its own

    MergerMessageDetailPage page(nullptr, "m", "", "c2c_bob");
    const QStringList both{MergerMessageDetailPage::kCopy, MergerMessageDetailPage::kComplaint};
    const QStringList complaintOnly{MergerMessageDetailPage::kComplaint};
    // Expected labels by message type, in menu order; the empty list for type 9 means no menu
    // entries at all.
    const struct {
        int type;
        QStringList expected;
    } cases[] = {{1, both}, {3, both}, {4, complaintOnly}, {6, complaintOnly}, {5, complaintOnly},
                 {10, complaintOnly}, {9, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(labels(page.menuItems(message("x", c.type, 0))), c.expected);
    }
    // The first item for type 3 is Copy, as the table above has just checked.
    EXPECT_EQ(page.menuItems(message("x", 3, 0)).first().iconAsset,
              QStringLiteral("assets/images/profile/menu_copy.png"));
}

TEST_F(MergerPageTest, AnEmptyTitleReadsChatRecordAndGapsDecideTheHeaders) {
    const QString id = sendRecord({0, 300, 301}, QString());
    MergerMessageDetailPage* page = open(id, QString());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), MergerMessageDetailPage::kDefaultTitle);
    // The literal is compared with the label itself, so changing the constant alone makes this
    // fail.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("mergerTitle"))->text(), QStringLiteral("聊天记录"));
    ASSERT_EQ(page->bodyName(), QStringLiteral("list"));
    ASSERT_EQ(page->messages().size(), 3);
    // Oldest first, and the own rows on the right without the time-and-read line.
    QList<bool> headers;
    for (int r = 0; r < 3; ++r) {
        MessageBubble* bubble = row(page, r);
        ASSERT_TRUE(bubble);
        EXPECT_TRUE(bubble->ownSide());
        EXPECT_EQ(bubble->metaLine(), nullptr);
        EXPECT_EQ(bubble->readStateLabel(), nullptr);
        // Applies the rule to the downloaded messages, so their timestamps must have come through
        // the merge intact; the header widgets are not read.
        headers << MergerMessageDetailPage::shouldShowTime(page->messages(), r);
    }
    EXPECT_EQ(page->messages().first().text(), QStringLiteral("t0"));
    EXPECT_EQ(headers, (QList<bool>{true, false, true}));
}

TEST_F(MergerPageTest, ANestedRecordOpensASecondPageAndBackReturns) {
    // The inner record is sent first because the outer one needs its message id. The outer record
    // then holds two entries: that card and one text sent 5 s later.
    const QString inner = sendRecord({0, 5}, QStringLiteral("Inner talk"));
    const QString outer = sendRecord({5}, QStringLiteral("Outer"), {inner});
    MergerMessageDetailPage* first = open(outer, QStringLiteral("Outer"));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->bodyName(), QStringLiteral("list"));
    // The card's place is looked up by its type instead of assumed; -1 is left when no such
    // message came back.
    int nested = -1;
    for (int r = 0; r < first->messages().size(); ++r)
        if (first->messages()[r].type() == 10) nested = r;
    ASSERT_GE(nested, 0);
    MessageBubble* card = row(first, nested);
    ASSERT_TRUE(card && card->bubbleContent());
    QTest::mouseClick(card->bubbleContent(), Qt::LeftButton, {}, card->bubbleContent()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return router_->currentPage() != first; }));
    auto* second = qobject_cast<MergerMessageDetailPage*>(router_->currentPage());
    ASSERT_TRUE(second);
    // This title has to come from the clicked card, since the route of the first page carried
    // "Outer".
    EXPECT_EQ(second->title(), QStringLiteral("Inner talk"));
    EXPECT_EQ(router_->currentState().name, QStringLiteral("merger_message_detail"));
    ASSERT_TRUE(waitUntil([&] { return !second->isLoading(); }));
    EXPECT_EQ(second->messages().size(), 2);

    second->backButton()->click();
    // Comparing pointers shows that back returns to the same page object, kept beneath the second
    // one.
    ASSERT_TRUE(waitUntil([&] { return router_->currentPage() == first; }));
}

TEST_F(MergerPageTest, TheTextFollowsAFontSizeChangeWhileTheRecordIsOpen) {
    const QString id = sendRecord({0}, QStringLiteral("Record"));
    // Set before the page is built, so the first measurement does not depend on whatever scale was
    // in force.
    container_->read(fontSizeProvider)->setState(1.0);
    MergerMessageDetailPage* page = open(id, QStringLiteral("Record"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->bodyName(), QStringLiteral("list"));
    // Looks the bubble up afresh on each call, as a font change may replace the row's widget; 0
    // means there is no text to measure yet.
    const auto textPixels = [&] {
        MessageBubble* bubble = row(page, 0);
        auto* text = bubble ? bubble->findChild<TextMessage*>() : nullptr;
        if (!text) return 0;
        QTextCursor cursor(text->textView()->document());
        // charFormat() describes the character before the cursor, so the cursor steps past the
        // first one to read the format of real text.
        cursor.movePosition(QTextCursor::NextCharacter);
        return cursor.charFormat().font().pixelSize();
    };
    const int before = textPixels();
    ASSERT_GT(before, 0);
    container_->read(fontSizeProvider)->setState(1.6);
    // Asks for growth and not for an exact ratio of 1.6, which leaves room for rounding to whole
    // pixels.
    ASSERT_TRUE(waitUntil([&] { return textPixels() > before; })) << before << " → " << textPixels();
}

TEST_F(MergerPageTest, AFailedDownloadShowsTheErrorAndRetryLoadsAgain) {
    const QString id = sendRecord({0}, QStringLiteral("Record"));
    // The fault reads this flag by reference on each download, so clearing it later lets the retry
    // through without removing the fault.
    bool failing = true;
    failOp(*core_, QStringLiteral("message.downloadMerger"), 6014, QStringLiteral("down"),
           [&failing](const QJsonObject&) { return failing; });
    MergerMessageDetailPage* page = open(id, QStringLiteral("Record"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->bodyName(), QStringLiteral("error"));
    EXPECT_EQ(page->error(), MergerMessageDetailPage::kLoadFailed);
    EXPECT_EQ(page->retryButton()->text(), QStringLiteral("重试"));

    failing = false;
    page->retryButton()->click();
    // Checked with no event processing after the click, so the retry must switch to loading within
    // the click itself.
    EXPECT_TRUE(page->isLoading());
    EXPECT_EQ(page->bodyName(), QStringLiteral("loading"));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->bodyName(), QStringLiteral("list"));
    EXPECT_EQ(page->messages().size(), 1);
}

}  // namespace
}  // namespace velora::test
