/*
 * Exercises the search UI in two layers: pure helpers that turn names, markup and hits into text
 * runs and route addresses, then a live search bar and results panel in a real window. The widget
 * tests share a fixture that joins the bar, the panel's host and the search provider to a
 * container, a hand-driven clock and a log of message searches. A test changes the search by
 * typing, by calling the provider or by setting its state, then drains events so that the host can
 * create or drop the panel. Time passes for the typing pause only when a test advances the clock,
 * so the limits are checked to the millisecond.
 */
#include "chat_core_harness.h"
#include "conversation_fixture.h"
#include "op_faults.h"
#include "scroll_thumb.h"
#include "test_util.h"

#include "im/im_managers/search_manager.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/user_store.h"
#include "domain/contacts/friend_remark_util.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/providers/search_state_install.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "features/search/presentation/widgets/search_result_items.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "shared/services/search_focus_controller.h"
#include "shared/services/shell_neighbours.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QVBoxLayout>

namespace velora {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// TextRun. A failed comparison then prints a run as [hit:Anna] or [Anna] instead of raw bytes.
inline void PrintTo(const TextRun& run, std::ostream* os) {
    *os << (run.highlighted ? "[hit:" : "[") << run.text.toStdString() << ']';
}
}  // namespace velora

namespace velora::test {
namespace {

// Returns the first value stored under the key. The marker for a missing key differs from an empty
// string, so a parameter that was left out can't pass for one that is present but empty.
QString queryValue(const QString& location, const QString& key) {
    for (const auto& [k, v] : parseLocation(location).query)
        if (k == key) return v;
    return QStringLiteral("<absent>");
}

// Keeps the keys in address order, repeats included, so comparing the list checks the order of the
// parameters as well as their presence.
QStringList queryKeys(const QString& location) {
    QStringList keys;
    for (const auto& pair : parseLocation(location).query) keys << pair.first;
    return keys;
}

TEST(SearchRowsTest, SpanTextsBecomePlainAndHighlightedRuns) {
    const QString span = QStringLiteral("<span style=\"color:#FF6B00\">");
    struct Case {
        QString html;
        QList<TextRun> runs;
    };
    // Tags other than the highlight span vanish and their text joins the neighbouring run, so the
    // bold case gives one run, not three. Entities are decoded exactly once: "&amp;lt;" must end
    // as the four characters "&lt;", where a second pass would turn it into "<".
    const QList<Case> cases{
        {QStringLiteral("see ") + span + QStringLiteral("hit</span> now"),
         {{"see ", false}, {"hit", true}, {" now", false}}},
        {QStringLiteral("a &amp; b ") + span + QStringLiteral("&lt;x&gt;</span>"), {{"a & b ", false}, {"<x>", true}}},
        {QStringLiteral("no <b>span</b> here"), {{"no span here", false}}},
        {QStringLiteral("&amp;lt;"), {{"&lt;", false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(spanHighlightRuns(c.html), c.runs) << c.html.toStdString();

    // A message's own angle brackets survive the highlighter and the drawing
    // (the hit shows the keyword's case).
    const QString html = SearchManager::highlightKeywords({QStringLiteral("hi")}, QStringLiteral("<tag> says Hi"));
    // The keyword "hi" matches "Hi" regardless of case, and the hit comes back as "hi". The
    // leading "<tag>" is still there as text, which shows that the highlighter's escaping and the
    // run parser's decoding cancel out.
    EXPECT_EQ(spanHighlightRuns(html), (QList<TextRun>{{"<tag> says ", false}, {"hi", true}}));
}

TEST(SearchRowsTest, TitlesHighlightTheFirstOccurrenceOnly) {
    Contact anna;
    anna.userID = QStringLiteral("u1");
    anna.nickName = QStringLiteral("ann");
    anna.friendCustomInfo.insert(FriendRemarkUtil::kCustomRemarkKey, QStringLiteral("Anna"));
    // The remark leads and the nickname follows in full-width brackets.
    EXPECT_EQ(contactSearchTitle(anna), QStringLiteral("Anna（ann）"));
    // "AN" matches the "An" that opens the title, ignoring case but keeping the title's own
    // spelling. The "an" inside the brackets would match too, yet stays in the plain run.
    EXPECT_EQ(plainHighlightRuns(contactSearchTitle(anna), QStringLiteral("AN")),
              (QList<TextRun>{{"An", true}, {"na（ann）", false}}));
    // Without a match the whole text comes back as a single plain run, not as an empty list.
    EXPECT_EQ(plainHighlightRuns(QStringLiteral("abc"), QStringLiteral("z")), (QList<TextRun>{{"abc", false}}));

    Contact bare;
    bare.userID = QStringLiteral("u2");
    // With neither remark nor nickname, the title falls back to the user ID.
    EXPECT_EQ(contactSearchTitle(bare), QStringLiteral("u2"));
    EXPECT_EQ(sectionHeaderText(QStringLiteral("联系人"), 3), QStringLiteral("联系人 (3)"));
}

TEST(SearchRowsTest, HitAddressesCarryTheirParametersInOrder) {
    SdkMessage sdk;
    sdk.msgID = QStringLiteral("m1");
    MessageSearchResultItem one;
    one.conversationID = QStringLiteral("c2c_bob");
    one.messageCount = 1;
    one.message = ChatMessage::fromSdkMessage(sdk);
    one.conversationName = QString();  // an empty name is left out

    // The keyword holds "&" and "?", which would cut the query apart if written raw. Reading it
    // back whole through parseLocation proves that it was encoded.
    const QString keyword = QStringLiteral("a&b?c");
    const auto located = oneHitChatLocation(one, keyword);
    ASSERT_TRUE(located.has_value());
    EXPECT_EQ(queryKeys(*located), (QStringList{"conversationID", "locateMessageId", "searchKeyword"}));
    EXPECT_EQ(queryValue(*located, QStringLiteral("searchKeyword")), keyword);
    one.conversationName = QStringLiteral("Bob");
    EXPECT_EQ(queryValue(*oneHitChatLocation(one, keyword), QStringLiteral("showName")), QStringLiteral("Bob"));

    MessageSearchResultItem several = one;
    several.messageCount = 3;
    several.faceUrl = QString();
    // Only a conversation with a single hit has a message to jump to. With three hits there is no
    // chat address, and the hit leads to the list of its messages instead.
    EXPECT_FALSE(oneHitChatLocation(several, keyword).has_value());
    EXPECT_EQ(conversationSearchSubtitle(several), (QList<TextRun>{{"3条相关聊天记录", false}}));
    const QString messages = searchMessagesLocation(several, keyword);
    EXPECT_TRUE(messages.startsWith(QStringLiteral("/search/messages?")));
    // The empty faceUrl keeps its key here, unlike the empty showName in the chat address above.
    EXPECT_EQ(queryKeys(messages), (QStringList{"conversationID", "conversationName", "isGroupChat", "faceUrl", "keyword"}));
    EXPECT_EQ(queryValue(messages, QStringLiteral("keyword")), keyword);

    EXPECT_EQ(queryValue(addFriendLocation(keyword), QStringLiteral("keyword")), keyword);
    Contact bob;
    bob.userID = QStringLiteral("bob");
    EXPECT_EQ(contactHitLocation(bob, true), QStringLiteral("/user_detail/bob?from=conversation"));
    EXPECT_EQ(contactHitLocation(bob, false), QStringLiteral("/user_detail/bob"));
}

// Puts a search bar and its overlay host in a shown window on top of the conversation fixture. The
// window owns the widgets, so bar_ and host_ are plain pointers that must not be used after
// TearDown resets it.
class SearchBarTest : public ConversationFixture {
protected:
    void SetUp() override {
        ConversationFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        installSearchState();
        Contact bob;
        bob.userID = QStringLiteral("bob");
        bob.nickName = QStringLiteral("Bob");
        // Bob is written straight into the contacts state, which gives "bo" and "bob" a contact to
        // match without loading a friend list.
        container_->read(contactsProvider)->setState(ContactsState({bob}, false, QString()));
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        auto* column = new QVBoxLayout(window_.get());
        bar_ = new DesktopSearchBar(*container_, &focus_, window_.get());
        column->addWidget(bar_);
        // The stretch keeps the bar at the top and leaves the rest of the window free for the
        // panel.
        column->addStretch(1);
        host_ = new SearchOverlayHost(*container_, bar_, window_.get());
        window_->show();
        searches_ = recordOps({QStringLiteral("message.search")});
    }
    void TearDown() override {
        // The widgets were built on container_ and focus_, so they are destroyed before the base
        // fixture takes its parts down.
        window_.reset();
        ConversationFixture::TearDown();
    }
    SearchNotifier* search() { return container_->read(searchProvider); }
    // One pass can queue work that only a later pass runs, such as a state change followed by the
    // host's reaction, hence several drains in a row.
    void settle() {
        for (int i = 0; i < 5; ++i) drainEvents();
    }

    SearchFocusController focus_;
    std::unique_ptr<QWidget> window_;
    DesktopSearchBar* bar_ = nullptr;
    SearchOverlayHost* host_ = nullptr;
    std::shared_ptr<QStringList> searches_;
};

TEST_F(SearchBarTest, TypingSearchesAfterThePauseAndBlanksClearAtOnce) {
    EXPECT_EQ(focus_.field(), bar_->field());
    QTest::keyClick(bar_->field(), Qt::Key_B);
    // The second key comes 200 ms after the first and restarts the 300 ms pause. The search is
    // therefore due at 500 ms, not at 300: at 499 the keyword is still empty, and one more
    // millisecond starts a single search for "bo".
    clock_->advance(Clock::Ms(200));
    QTest::keyClick(bar_->field(), Qt::Key_O);
    clock_->advance(Clock::Ms(299));
    EXPECT_TRUE(search()->state().keyword.isEmpty());
    clock_->advance(Clock::Ms(1));
    settle();
    EXPECT_EQ(searches_->size(), 1);
    EXPECT_EQ(search()->state().keyword, QStringLiteral("bo"));
    ASSERT_TRUE(host_->overlay());
    EXPECT_TRUE(host_->overlay()->isVisible());

    // The panel: 50 below the field's top, 360 to 420 wide, sections under the server search row.
    const QRect panel = host_->overlay()->findChild<QWidget*>(QStringLiteral("searchResultsPanel"))->geometry();
    // The panel's geometry is relative to the overlay, so it is mapped into window coordinates
    // before being compared with the bar's position.
    const QRect placed(host_->overlay()->mapTo(window_.get(), panel.topLeft()), panel.size());
    EXPECT_EQ(placed.top(), bar_->mapTo(window_.get(), QPoint(0, 0)).y() + DesktopSearchResultsOverlay::kOffsetY);
    EXPECT_GE(placed.width(), 360);
    EXPECT_LE(placed.width(), 420);
    const SearchResultsModel* model = host_->overlay()->model();
    EXPECT_EQ(model->rowAt(0)->kind, SearchResultsModel::Kind::webSearch);
    EXPECT_EQ(model->data(model->index(2), Qt::DisplayRole).toString(), QStringLiteral("联系人 (1)"));

    // Escape in the shell clears the search; the text stays.
    ShellNeighbours::current().clearGlobalSearch(*container_);
    // Checked before settling, because the keyword is cleared synchronously while the overlay goes
    // away only once events have run.
    EXPECT_TRUE(search()->state().keyword.isEmpty());
    EXPECT_EQ(bar_->field()->text(), QStringLiteral("bo"));
    settle();
    EXPECT_FALSE(host_->overlay());

    // Blanks: cleared at once, no timer needed.
    run(search()->search(QStringLiteral("bob")));
    bar_->field()->setText(QStringLiteral("   "));
    EXPECT_TRUE(search()->state().keyword.isEmpty());
    // Runs well past the 300 ms pause, so a timer left over from the blanks would show up as a
    // third entry in the log. The two expected are the typed "bo" and the direct "bob".
    clock_->advance(Clock::Ms(1000));
    EXPECT_EQ(searches_->size(), 2);  // only the direct search above
}

TEST_F(SearchBarTest, APressOutsideClosesThePanelAndTheNextChangeOpensIt) {
    run(search()->search(QStringLiteral("bob")));
    settle();
    ASSERT_TRUE(host_->overlay());
    // The press is delivered to the window itself, not to the bar or the overlay, so it counts as
    // outside.
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(400, 500));
    settle();
    EXPECT_FALSE(host_->overlay());
    EXPECT_EQ(search()->state().keyword, QStringLiteral("bob"));  // the search stays

    run(search()->search(QStringLiteral("bo")));
    settle();
    EXPECT_TRUE(host_->overlay());
}

// A hit clicked as soon as the results show (before the panel's host has
// seen them) closes the panel, which stays closed over the page the hit
// opens until the search changes.
TEST_F(SearchBarTest, AHitPickedAsItsResultsArriveLeavesThePanelClosed) {
    // The state is set by hand so that the test controls the moment the results arrive. A search
    // in progress is enough to open the panel, even with no hits yet.
    search()->setState(SearchState{}.copyWith({.keyword = QStringLiteral("bob"), .isSearching = true}));
    settle();
    ASSERT_TRUE(host_->overlay());
    Contact bob;
    bob.userID = QStringLiteral("bob");
    bob.nickName = QStringLiteral("Bob");
    // There must be no settle between this change and the click below. Draining events here would
    // let the host see the results first, and the ordering under test would be lost.
    search()->setState(search()->state().copyWith({.isSearching = false, .matchedContacts = QList<Contact>{bob}}));
    QListView* list = host_->overlay()->list();
    const SearchResultsModel* model = host_->overlay()->model();
    // The row is looked up by kind since other rows come before the contacts; -1 means that no
    // contact row was found.
    int contactRow = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->rowAt(row)->kind == SearchResultsModel::Kind::contact) contactRow = row;
    ASSERT_GE(contactRow, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(contactRow)).center());
    settle();
    EXPECT_FALSE(host_->overlay()) << "the panel came back";

    run(search()->search(QStringLiteral("bo")));
    settle();
    EXPECT_TRUE(host_->overlay());
}

TEST_F(SearchBarTest, AOneHitChatOpensOnlyOnceTheListHoldsItsConversation) {
    sendText(*alice_, QStringLiteral("carol"), QStringLiteral("kiwi for carol"));
    drainEvents();
    run(search()->search(QStringLiteral("kiwi"), SearchType::messages));
    ASSERT_EQ(search()->state().messageResults.size(), 1);
    const MessageSearchResultItem hit = search()->state().messageResults[0];
    // The test means something only if the conversation is missing from the list at this point, so
    // that opening the hit has something to wait for.
    ASSERT_FALSE(list()->findById(QStringLiteral("c2c_carol")).has_value());

    QWidget* home = nullptr;
    bool listedWhenOpened = false;
    RouterConfig config;
    config.initialLocation = QStringLiteral("/home");
    config.routes.push_back(Route::page(QStringLiteral("/home"), QStringLiteral("home"), PageKind::Plain,
                                        [&home](const RouteState&) { return home = new QWidget; }));
    config.routes.push_back(Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain,
                                        [&](const RouteState&) {
                                            // Recorded while the chat page is being built, since a
                                            // check after navigation couldn't tell whether the
                                            // conversation was listed before or after the page
                                            // opened.
                                            listedWhenOpened = list()->findById(QStringLiteral("c2c_carol")).has_value();
                                            return new QWidget;
                                        }));
    // Building the router also builds the initial page, which fills in home. The router is
    // declared after the locals its page builders capture by reference, so it is destroyed before
    // them.
    Router router(config, window_.get());
    ASSERT_TRUE(home);

    auto opening = openConversationHit(home, list(), hit, QStringLiteral("kiwi"));
    // Steps the clock and the events together until the open finishes, giving up after 50 rounds,
    // or 5 seconds of test time, instead of hanging.
    for (int i = 0; i < 50 && !opening.isReady(); ++i) {
        clock_->advance(Clock::Ms(100));
        drainEvents();
    }
    ASSERT_TRUE(opening.isReady());
    EXPECT_TRUE(router.currentState().location.startsWith(QStringLiteral("/chat?conversationID=c2c_carol")));
    EXPECT_TRUE(listedWhenOpened);
}

// 25 chats with the keyword: the panel's "聊天记录 (25)" reaches all 25 by
// the wheel and by dragging the scroll bar; the bar never jumps back up while
// further pages of hits arrive.
TEST_F(SearchBarTest, ThePanelScrollsToEveryChatRecordAndStaysWhereItWasScrolled) {
    devserver::UserStore users(*core_);
    devserver::FriendStore friends(*core_);
    for (int i = 1; i <= 25; ++i) {
        // Padded to two digits, giving peer01 to peer25.
        const QString peer = QStringLiteral("peer%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(users.upsert({peer, peer.toUpper(), QString(), {}, 0, {}}));
        ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), peer));
        sendText(*alice_, peer, QStringLiteral("kiwi %1").arg(i));
    }
    drainEvents();
    QTest::keyClicks(bar_->field(), QStringLiteral("kiwi"));
    clock_->advance(Clock::Ms(300));
    settle();
    ASSERT_TRUE(host_->overlay());
    QListView* list = host_->overlay()->list();
    const SearchResultsModel* model = host_->overlay()->model();
    const auto conversationRows = [model] {
        int rows = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rowAt(r)->kind == SearchResultsModel::Kind::conversation) ++rows;
        return rows;
    };
    const auto header = [model]() -> QString {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rowAt(r)->kind == SearchResultsModel::Kind::header)
                return model->data(model->index(r), Qt::DisplayRole).toString();
        return {};
    };
    ASSERT_EQ(header(), QStringLiteral("聊天记录 (25)"));
    // The header already counts all 25 conversations while only the first 10 rows are loaded;
    // scrolling has to bring in the rest.
    EXPECT_EQ(conversationRows(), 10);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    // The wheel, a notch at a time: the place only ever moves down.
    const auto lastRowShown = [&] {
        const QRect last = list->visualRect(model->index(model->rowCount() - 1));
        return list->viewport()->rect().contains(last);
    };
    int before = bar->value();
    // Stops once all 25 rows are loaded and the last is in view. The cap of 200 notches turns a
    // list that stops loading into a failure, not an endless loop.
    for (int notch = 0; notch < 200 && !(conversationRows() == 25 && lastRowShown()); ++notch) {
        const QPointF at = list->viewport()->rect().center();
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        settle();
        // Compared after settling, so a page of hits that arrived because of this notch has
        // already been inserted when the position is checked.
        ASSERT_GE(bar->value(), before) << "notch " << notch;
        before = bar->value();
    }
    EXPECT_EQ(conversationRows(), 25);
    EXPECT_TRUE(lastRowShown());
    EXPECT_EQ(bar->value(), bar->maximum());

    // The bar dragged from the top to the bottom by its thumb.
    bar->setValue(0);
    settle();
    // Measured only now, because the thumb's size and place depend on the scroll range, which grew
    // as pages were loaded.
    const QRect thumb = scrollThumbRect(bar);
    ASSERT_TRUE(thumb.isValid());
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
    for (int y = thumb.center().y(); y <= bar->height(); y += 20) {
        QTest::mouseMove(bar, QPoint(thumb.center().x(), y));
        settle();
    }
    // The pointer ends 40 pixels below the bar, so the value has to stop at its maximum although
    // the mouse went further.
    QTest::mouseMove(bar, QPoint(thumb.center().x(), bar->height() + 40));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(thumb.center().x(), bar->height() + 40));
    settle();
    EXPECT_TRUE(host_->overlay()) << "a drag on its own bar keeps the panel";
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(lastRowShown());
}

TEST(SearchFocusControllerTest, ReleaseLeavesALaterField) {
    SearchFocusController focus;
    QWidget first, second;
    focus.attach(&first);
    focus.attach(&second);
    // Releasing a field that is no longer the attached one changes nothing. An old search bar that
    // goes away after a new one has attached therefore can't take the new bar's field with it.
    focus.release(&first);
    EXPECT_EQ(focus.field(), &second);
    focus.release(&second);
    EXPECT_EQ(focus.field(), nullptr);
}

}  // namespace
}  // namespace velora::test
