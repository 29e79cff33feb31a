/*
 * Drives the search page, its history and the message search page as a user would, with mouse
 * clicks, key presses and scrolling, and checks what they show and where they lead. The first
 * tests need no service: they call the pure helpers for history, keyword marking, row text and
 * route parameters. The rest run in a fixture with a chat core, a provider container and a virtual
 * clock. There a test stores preferences or state, opens the page, acts, lets events settle and
 * then reads the page, the search provider and the log of search requests. Typing takes effect
 * after a pause, so those tests must advance the clock themselves.
 */
#include "chat_core_harness.h"
#include "conversation_fixture.h"
#include "op_faults.h"
#include "test_util.h"
#include "tool_tip_probe.h"

#include "core/storage/preference_store.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/search/presentation/pages/search_history.h"
#include "features/search/presentation/pages/search_messages_page.h"
#include "features/search/presentation/pages/search_page.h"
#include "features/search/presentation/pages/search_page_parts.h"
#include "features/search/presentation/pages/search_routes.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/search_result_items.h"
#include "platform/router/location.h"
#include "platform/desktop/plain_text_guard.h"
#include "platform/router/router.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace velora {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextRun. A failed comparison then prints a run as [x], or as [hit:AB] when it is highlighted.
inline void PrintTo(const TextRun& run, std::ostream* os) {
    *os << (run.highlighted ? "[hit:" : "[") << run.text.toStdString() << ']';
}
}  // namespace velora

namespace velora::test {
namespace {

// Returns the first value under the key. The "<absent>" answer keeps a missing parameter apart
// from one that is there but empty.
QString queryValue(const QString& location, const QString& key) {
    for (const auto& [k, v] : parseLocation(location).query)
        if (k == key) return v;
    return QStringLiteral("<absent>");
}

// Sends a real click to the middle of the tab, so the page reacts through its own signal handling
// as it does for a user. The index is the tab's place in the bar, from 0.
void clickTab(SearchPage* page, int index) {
    QTest::mouseClick(page->tabs(), Qt::LeftButton, {}, page->tabs()->tabRect(index).center());
}

// Gives distinct entries in a known order: numbered(3) is k0, k1, k2.
QStringList numbered(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << QStringLiteral("k%1").arg(i);
    return list;
}

TEST(SearchHistoryTest, RecordingKeepsTheNewestTwelveDistinctEntries) {
    struct Case {
        const char* name;
        QStringList before;
        QString keyword;
        QStringList after;
    };
    // Holds twelve entries, k0 to k11, which is a full history. Recording "new" puts it in front
    // and keeps k0 to k10, so k11 drops out.
    QStringList thirteen = numbered(12);
    // Each case runs on its own list, as recorded() returns the new history and leaves storing it
    // to the caller. A repeated entry moves instead of being added twice: "c" in a, b, c, d gives
    // c, a, b, d.
    const QList<Case> cases{
        {"third moves to the front", {"a", "b", "c", "d"}, "c", {"c", "a", "b", "d"}},
        {"trimmed", {"a"}, "  b ", {"b", "a"}},
        {"letter case counts", {"abc"}, "Abc", {"Abc", "abc"}},
        {"blank records nothing", {"a", "b"}, "   ", {"a", "b"}},
        {"blank entries dropped", {"a", "", " "}, "b", {"b", "a"}},
        {"the oldest drops out", thirteen, "new", QStringList{"new"} + thirteen.mid(0, 11)},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchHistory::recorded(c.before, c.keyword), c.after) << c.name;
}

TEST(SearchMessagesMarkingTest, MarksEveryHitInItsOwnCase) {
    struct Case {
        QString text;
        QString keyword;
        QList<TextRun> runs;
    };
    // The search ignores letter case but the runs keep the text's own letters. In "xABabx" the
    // hits at 1 and 3 touch, yet stay two runs. An empty keyword gives one plain run, and an empty
    // text gives no runs.
    const QList<Case> cases{
        {"xABabx", "ab", {{"x", false}, {"AB", true}, {"ab", true}, {"x", false}}},
        {"aaa", "aa", {{"aa", true}, {"a", false}}},  // hits do not overlap
        {"xABabx", "", {{"xABabx", false}}},
        {"nothing", "zz", {{"nothing", false}}},
        {"", "ab", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(markKeyword(c.text, c.keyword), c.runs) << c.text.toStdString();
    // Markup in a message stays text.
    EXPECT_EQ(markedHtml(markKeyword(QStringLiteral("<b>ab</b>"), QStringLiteral("ab"))),
              QStringLiteral("&lt;b&gt;<span style=\"color:#FF6B00;font-weight:bold;\">ab</span>&lt;/b&gt;"));
}

// A result row lays out a bounded window of a long text, around the
// keyword's first hit, marked "…" where it was cut.
TEST(SearchMessagesMarkingTest, LongTextsShowABoundedWindowAroundTheFirstHit) {
    // The keyword in the cases below is lower case, so finding this hit also needs a search that
    // ignores case.
    const QString longText = QString(300000, QLatin1Char('a')) + QStringLiteral("NEEDLE") + QString(300000, QLatin1Char('b'));
    struct Case {
        QString text;
        QString keyword;
        QString expected;
    };
    const QString pairs = QStringLiteral("😀").repeated(800);  // 1,600 units
    // With a hit, the window starts 100 units before it: 100 of "a" plus the 6 of NEEDLE leave
    // kMaxRowTextUnits - 106 for "b". The "…" marks come on top of the limit. Without a hit the
    // window starts at the beginning. In the last case "x" shifts each emoji to an odd offset, so
    // a cut at an even limit would split a surrogate pair; the window gives up one unit instead.
    const QList<Case> cases{
        {"short stays whole", "x", "short stays whole"},
        {QString(kMaxRowTextUnits, QLatin1Char('c')), "zz", QString(kMaxRowTextUnits, QLatin1Char('c'))},
        {longText, "needle",
         QStringLiteral("…") + QString(100, QLatin1Char('a')) + QStringLiteral("NEEDLE") +
             QString(kMaxRowTextUnits - 106, QLatin1Char('b')) + QStringLiteral("…")},
        {longText, "", QString(kMaxRowTextUnits, QLatin1Char('a')) + QStringLiteral("…")},
        {longText, "missing", QString(kMaxRowTextUnits, QLatin1Char('a')) + QStringLiteral("…")},
        {QStringLiteral("x") + pairs, "", QStringLiteral("x") + pairs.left(kMaxRowTextUnits - 2) + QStringLiteral("…")},
    };
    for (const Case& c : cases) EXPECT_EQ(searchRowText(c.text, c.keyword), c.expected) << c.text.left(40).toStdString();
    // A hit at the very end: the window ends with the text.
    const QString tail = QString(5000, QLatin1Char('a')) + QStringLiteral("end");
    // The hit is at 5000 of 5003 units. A window from 100 units before it would hold 103 units, so
    // it is moved back until it is full, and no mark follows because nothing is cut at the end.
    EXPECT_EQ(searchRowText(tail, QStringLiteral("end")), QStringLiteral("…") + tail.right(kMaxRowTextUnits));
}

// Checks how the route's query and extra data become page parameters, with missing or wrongly
// typed input giving empty values instead of a failure.
TEST(SearchRoutesTest, MessagesRouteReadsQueryAndHitsWithEmptyDefaults) {
    RouteState bare;
    bare.extra = QVariant::fromValue(QStringList{QStringLiteral("m1")});  // not a list of messages
    const SearchMessagesParams none = searchMessagesParams(bare);
    EXPECT_TRUE(none.conversationID.isEmpty());
    EXPECT_TRUE(none.keyword.isEmpty());
    EXPECT_FALSE(none.conversationName.has_value());
    EXPECT_FALSE(none.isGroupChat);
    EXPECT_TRUE(none.messages.isEmpty());
    EXPECT_TRUE(searchMessagesParams(RouteState{}).messages.isEmpty());

    SdkMessage sdk;
    sdk.msgID = QStringLiteral("m1");
    RouteState full;
    // The name is present but empty and faceUrl is left out, so the checks below can tell an empty
    // value from a missing one.
    full.queryParameters = {{QStringLiteral("conversationID"), QStringLiteral("group_g1")},
                            {QStringLiteral("conversationName"), QString()},
                            {QStringLiteral("isGroupChat"), QStringLiteral("true")},
                            {QStringLiteral("keyword"), QStringLiteral("a&b")}};
    full.extra = QVariant::fromValue(QList<ChatMessage>{ChatMessage::fromSdkMessage(sdk)});
    const SearchMessagesParams params = searchMessagesParams(full);
    EXPECT_EQ(params.conversationID, QStringLiteral("group_g1"));
    // An optional without a value never equals a QString, so this passes only if the empty name
    // was read as present.
    EXPECT_EQ(params.conversationName, QString());
    EXPECT_TRUE(params.isGroupChat);
    EXPECT_FALSE(params.faceUrl.has_value());
    EXPECT_EQ(params.keyword, QStringLiteral("a&b"));
    EXPECT_EQ(idsOf(params.messages), QStringList{QStringLiteral("m1")});
}

// Adds one search page and a log of search requests to the chat fixture. Each test starts with no
// history and with Bob as the one contact.
class SearchPageTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a fixture that was not fully set up.
        if (HasFatalFailure()) return;
        // The preference store is shared by the whole process, so a history left by an earlier
        // test would otherwise show up here.
        PreferenceStore::instance().remove(SearchHistory::kKey);
        Contact bob;
        bob.userID = QStringLiteral("bob");
        bob.nickName = QStringLiteral("Bob");
        container_->read(contactsProvider)->setState(ContactsState({bob}, false, QString()));
        // Started last, so the log holds what the test itself causes.
        searches_ = recordOps({QStringLiteral("message.search")});
    }
    // The page holds a pointer to the container, so it has to go before the base class takes the
    // fixture down.
    void TearDown() override {
        page_.reset();
        ChatFixture::TearDown();
    }
    // Builds a new page and drops the one before, so a pointer from an earlier call is dead
    // afterwards. The fixture keeps ownership. Stored history has to be written before the call
    // for the new page to show it.
    SearchPage* openPage() {
        page_ = std::make_unique<SearchPage>(container_.get());
        page_->resize(420, 360);
        page_->show();
        settle();
        return page_.get();
    }
    SearchNotifier* search() { return container_->read(searchProvider); }
    // The first `shown` of `total` conversations with "kiwi" (two hits each), more waiting.
    static SearchState kiwiHits(int shown, int total) {
        SearchState s;
        s.keyword = QStringLiteral("kiwi");
        for (int i = 0; i < shown; ++i) {
            MessageSearchResultItem item;
            item.conversationID = QStringLiteral("c2c_u%1").arg(i);
            item.messageCount = 2;
            s.messageResults.append(item);
        }
        s.messagesTotalCount = total;
        // Set whatever the counts are, so the page shows its progress row and may ask for the next
        // page.
        s.messagesHasMore = true;
        return s;
    }
    // One round of events can queue more, for example a state change that leads to a new layout,
    // so several rounds are run.
    void settle() {
        for (int i = 0; i < 5; ++i) drainEvents();
    }
    // Runs a task that waits on virtual time to its end.
    template <typename Task>
    bool finish(Task& task) {
        // Goes on in steps of 100 ms, at most 50 of them, which is five seconds of virtual time. A
        // task that never ends gives false instead of hanging the test.
        for (int i = 0; i < 50 && !task.isReady(); ++i) {
            clock_->advance(Clock::Ms(100));
            drainEvents();
        }
        return task.isReady();
    }

    std::unique_ptr<SearchPage> page_;
    // The names of the message.search requests seen since SetUp, shared with the recorder that
    // fills it. Its size is the number of requests.
    std::shared_ptr<QStringList> searches_;
};

// Follows one keyword through submitting, typing and clearing. Submitting searches at once and
// records; typing waits for the pause and does not record.
TEST_F(SearchPageTest, SubmittingSearchesAndRecordsWhileBlanksDoNothing) {
    SearchPage* page = openPage();
    EXPECT_FALSE(page->historyView()->isVisible());
    EXPECT_EQ(page->resultsView(), SearchPage::ResultsView::none);

    // Blanks are trimmed to nothing, so neither the history, the service nor the keyword may
    // change.
    page->field()->setText(QStringLiteral("   "));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->history().isEmpty());
    EXPECT_TRUE(searches_->isEmpty());
    EXPECT_TRUE(search()->state().keyword.isEmpty());

    // The spaces around the word check that the trimmed form is what gets searched, shown in the
    // history and stored.
    page->field()->setText(QStringLiteral(" bob "));
    QTest::keyClick(page->field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(search()->state().keyword, QStringLiteral("bob"));
    EXPECT_EQ(page->history(), QStringList{QStringLiteral("bob")});
    EXPECT_EQ(PreferenceStore::instance().getStringList(SearchHistory::kKey), QStringList{QStringLiteral("bob")});
    // The pause timer of the typing was cancelled: one search only.
    clock_->advance(Clock::Ms(1000));
    settle();
    EXPECT_EQ(searches_->size(), 1);

    // Typing searches after the pause but records nothing.
    page->field()->setText(QStringLiteral("bo"));
    // The pause is 300 ms: at 299 the old keyword still stands, and one more millisecond starts
    // the search.
    clock_->advance(Clock::Ms(299));
    EXPECT_EQ(search()->state().keyword, QStringLiteral("bob"));
    clock_->advance(Clock::Ms(1));
    settle();
    EXPECT_EQ(search()->state().keyword, QStringLiteral("bo"));
    EXPECT_EQ(page->history(), QStringList{QStringLiteral("bob")});

    // The clear icon empties the field and the search.
    ASSERT_TRUE(page->clearButton()->isVisible());
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->field()->text().isEmpty());
    EXPECT_TRUE(search()->state().keyword.isEmpty());
    // With the keyword gone the history comes back, as it now holds "bob".
    EXPECT_TRUE(page->historyView()->isVisible());
}

TEST_F(SearchPageTest, HistoryChipsCollapseToFiveAndDeleteAtOnce) {
    // Six entries are one more than the collapsed view shows, which is the smallest history that
    // brings up the expand chip.
    PreferenceStore::instance().setStringList(SearchHistory::kKey, numbered(6));
    SearchPage* page = openPage();
    ASSERT_TRUE(page->historyView()->isVisible());
    EXPECT_EQ(page->historyChips().size(), 5);
    ASSERT_TRUE(page->expandChip());
    for (QPushButton* chip : page->historyChips()) EXPECT_LE(chip->width(), SearchPage::kChipMaxWidth);
    QTest::mouseClick(page->expandChip(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->historyChips().size(), 6);
    EXPECT_FALSE(page->expandChip());

    // A chip fills the field and submits, which moves it to the front.
    QTest::mouseClick(page->historyChips().at(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->field()->text(), QStringLiteral("k2"));
    // The cursor stands behind the two characters of "k2", so typing goes on at the end.
    EXPECT_EQ(page->field()->cursorPosition(), 2);
    EXPECT_EQ(search()->state().keyword, QStringLiteral("k2"));
    EXPECT_EQ(page->history().mid(0, 3), (QStringList{"k2", "k0", "k1"}));
    EXPECT_FALSE(page->historyView()->isVisible());  // a keyword is set

    // Exactly five entries fit, so no expand chip may appear.
    PreferenceStore::instance().setStringList(SearchHistory::kKey, numbered(5));
    page = openPage();
    EXPECT_EQ(page->historyChips().size(), 5);
    EXPECT_FALSE(page->expandChip());
    // One click is enough, with no question in between, and it clears the store as well as the
    // page. The page opened afterwards proves that by showing no history.
    QTest::mouseClick(page->deleteHistoryButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->historyView()->isVisible());
    EXPECT_EQ(PreferenceStore::instance().getStringList(SearchHistory::kKey), QStringList{});
    page = openPage();
    EXPECT_FALSE(page->historyView()->isVisible());
}

// Walks through the tabs and the three faces of the results area: the list, the empty note and the
// error with its retry button.
TEST_F(SearchPageTest, ScopesAndTheResultsArea) {
    SearchPage* page = openPage();
    page->field()->setText(QStringLiteral("bob"));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(page->tabs()->isVisible());
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    EXPECT_EQ(page->resultsView(), SearchPage::ResultsView::list);
    // The server search row leads the list, so the heading of the contacts, with Bob as the one
    // hit, comes second.
    EXPECT_EQ(page->model()->rowAt(0)->kind, SearchResultsModel::Kind::webSearch);
    EXPECT_EQ(page->model()->data(page->model()->index(1), Qt::DisplayRole).toString(), QStringLiteral("联系人 (1)"));

    // The tab 聊天记录, then typing: every scope again, the tab 全部 marked.
    clickTab(page, 3);
    settle();
    EXPECT_EQ(search()->state().searchType, SearchType::messages);
    EXPECT_EQ(page->tabs()->currentIndex(), 3);
    EXPECT_EQ(page->resultsView(), SearchPage::ResultsView::empty);
    // The cursor is at the end of "bob", so Backspace leaves "bo" and counts as typing. The search
    // therefore starts after kPause.
    QTest::keyClick(page->field(), Qt::Key_Backspace);
    clock_->advance(SearchPage::kPause);
    settle();
    EXPECT_EQ(search()->state().keyword, QStringLiteral("bo"));
    EXPECT_EQ(search()->state().searchType, SearchType::all);
    EXPECT_EQ(page->tabs()->currentIndex(), 0);

    // No hits: people scopes keep only the server search row, the others say so.
    page->submit(QStringLiteral("zzz"));
    clickTab(page, 1);
    settle();
    EXPECT_EQ(search()->state().searchType, SearchType::contacts);
    ASSERT_EQ(page->resultsView(), SearchPage::ResultsView::list);
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(page->model()->rowAt(0)->kind, SearchResultsModel::Kind::webSearch);
    clickTab(page, 2);
    settle();
    EXPECT_EQ(page->resultsView(), SearchPage::ResultsView::empty);

    // A failure: its text and a retry that submits the field again.
    SearchState failed = search()->state();
    // Copies the current state and changes the error alone, so the page has to prefer the error
    // over the results it could show.
    failed.error = QStringLiteral("搜索异常: boom");
    search()->setState(failed);
    settle();
    ASSERT_EQ(page->resultsView(), SearchPage::ResultsView::error);
    EXPECT_EQ(page->errorText()->text(), QStringLiteral("搜索异常: boom"));
    // The field now differs from the failed keyword "zzz", which shows that the retry takes the
    // field's text and not the old keyword.
    page->field()->setText(QStringLiteral("bob"));
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->resultsView(), SearchPage::ResultsView::list);
    // "bob" was recorded before "zzz", so being first again shows that the retry went through a
    // normal submit.
    EXPECT_EQ(page->history().first(), QStringLiteral("bob"));
}

TEST_F(SearchPageTest, ScrollingPastEightyPercentLoadsOnePage) {
    SearchPage* page = openPage();
    // Setting the state directly asks nothing of the service, so the request log is still empty
    // when scrolling starts.
    search()->setState(kiwiHits(30, 60));
    settle();
    ASSERT_EQ(page->resultsView(), SearchPage::ResultsView::list);
    EXPECT_EQ(page->model()->rowAt(page->model()->rowCount() - 1)->kind, SearchResultsModel::Kind::progress);
    QScrollBar* bar = page->results()->verticalScrollBar();
    // The list has to be longer than the view, or the shares of the scroll range below would all
    // be zero.
    ASSERT_GT(bar->maximum(), 0);

    bar->setValue(int(bar->maximum() * 0.7));
    EXPECT_TRUE(searches_->isEmpty());
    // Crossing the mark starts the load within the scroll signal itself, so isSearching is already
    // true before events are handled.
    bar->setValue(int(bar->maximum() * 0.85));
    EXPECT_TRUE(search()->state().isSearching);
    bar->setValue(bar->maximum());  // on while the page loads
    settle();
    // The further scroll to the end came while the page was loading and must not have asked a
    // second time.
    EXPECT_EQ(searches_->size(), 1);
    EXPECT_FALSE(search()->state().isSearching);
}

// On a tall window the first hits fit the view: no scroll to page on, so the
// next page loads by itself, and once no more are waiting nothing more is asked.
TEST_F(SearchPageTest, HitsThatFitTheViewPageOnWithoutAScroll) {
    SearchPage* page = openPage();
    page->resize(420, 1400);
    // Five of six hits are shown, so exactly one more page looks worth asking for.
    SearchState s = kiwiHits(5, 6);
    s.searchType = SearchType::messages;
    search()->setState(s);
    // No message with "kiwi" was sent in this test, so the service answers with an empty page, and
    // that ends the paging.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return !search()->state().messagesHasMore && !search()->state().isSearching;
    }));
    EXPECT_EQ(searches_->size(), 1);
    EXPECT_EQ(page->results()->verticalScrollBar()->maximum(), 0);
    EXPECT_NE(page->model()->rowAt(page->model()->rowCount() - 1)->kind, SearchResultsModel::Kind::progress);
    settle();
    // More rounds of events must not bring a second request, which would mean that the page keeps
    // asking on each layout.
    EXPECT_EQ(searches_->size(), 1);
}

TEST_F(SearchPageTest, AMessageRowEmptiesTheChatBeforeOpeningItLocated) {
    // Two hits are needed: a conversation with several opens the page that lists them.
    for (const char* text : {"kiwi one", "kiwi two"}) sendText(*bob_, QStringLiteral("alice"), QString::fromUtf8(text));
    drainEvents();
    run(chat()->reloadMessages());
    // The chat must hold messages beforehand, or finding it empty later would prove nothing.
    ASSERT_FALSE(chat()->state().messages.isEmpty());
    run(search()->search(QStringLiteral("kiwi"), SearchType::messages));
    ASSERT_EQ(search()->state().messageResults.size(), 1);
    const MessageSearchResultItem item = search()->state().messageResults.first();
    ASSERT_EQ(item.messages.size(), 2);

    QWidget* home = nullptr;
    // Without a value as long as the chat route was not built, which tells "never opened" from
    // "opened with messages still there".
    std::optional<bool> chatEmptyWhenOpened;
    RouterConfig config;
    config.initialLocation = QStringLiteral("/home");
    config.routes.push_back(Route::page(QStringLiteral("/home"), QStringLiteral("home"), PageKind::Plain,
                                        [&home](const RouteState&) { return home = new QWidget; }));
    config.routes.push_back(routeSearch());
    config.routes.push_back(Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain,
                                        [&](const RouteState&) {
                                            // Read while the route is being built, so it catches
                                            // the order of steps: the chat has to be emptied
                                            // before the navigation, not after it.
                                            chatEmptyWhenOpened = chat()->state().messages.isEmpty();
                                            return new QWidget;
                                        }));
    // Declared before the router, so it is destroyed after it.
    QWidget window;
    Router router(config, &window);
    ASSERT_TRUE(home);

    // The conversation row with several hits opens the page with the hits as extra data.
    auto opening = openConversationHit(home, list(), item, QStringLiteral("KIWI"));
    ASSERT_TRUE(finish(opening));
    auto* page = qobject_cast<SearchMessagesPage*>(router.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("相关聊天记录 (2)"));
    EXPECT_EQ(page->params().keyword, QStringLiteral("KIWI"));
    ASSERT_EQ(page->contentLabels().size(), 2);
    // The keyword is "KIWI" but the marked text stays "kiwi", as it was sent.
    EXPECT_TRUE(page->contentLabels().first()->text().contains(QStringLiteral("font-weight:bold;\">kiwi</span>")));
    EXPECT_TRUE(page->findChildren<QLabel*>(QStringLiteral("searchMessageSender")).isEmpty());  // one-to-one

    auto tap = page->openMessage(1);
    ASSERT_TRUE(finish(tap));
    ASSERT_EQ(chatEmptyWhenOpened, std::optional<bool>(true));
    const QString location = router.currentLocation();
    EXPECT_EQ(queryValue(location, QStringLiteral("conversationID")), QStringLiteral("c2c_bob"));
    // Index 1 is the second row, so its id in the location shows that the tapped message is the
    // one located.
    EXPECT_EQ(queryValue(location, QStringLiteral("locateMessageId")), item.messages.at(1).msgId());
    EXPECT_EQ(queryValue(location, QStringLiteral("searchKeyword")), QStringLiteral("KIWI"));
}

TEST_F(SearchPageTest, TheEntryOpensTheListedChatAndAnEmptyKeywordMarksNothing) {
    // A message with the least content: no text, an empty nickname and a zero time. The page has
    // to show a placeholder, an empty sender and no time label for it.
    SdkMessage group;
    group.msgID = QStringLiteral("g1");
    group.nickName = QString();
    group.sender = QStringLiteral("carol");
    group.timestamp = 0;
    SearchMessagesParams params;
    params.conversationID = QStringLiteral("c2c_carol");
    // The & and = would break a query that is not escaped, so reading this name back whole checks
    // the escaping.
    params.conversationName = QStringLiteral("a&b=c");
    params.isGroupChat = true;
    params.messages = {ChatMessage::fromSdkMessage(group)};

    RouterConfig config;
    config.initialLocation = QStringLiteral("/page");
    config.routes.push_back(Route::page(QStringLiteral("/page"), QStringLiteral("page"), PageKind::Plain,
                                        [&](const RouteState&) {
                                            return new SearchMessagesPage(container_.get(), params);
                                        }));
    bool listedWhenOpened = false;
    config.routes.push_back(Route::page(QStringLiteral("/chat"), QStringLiteral("chat"), PageKind::Plain,
                                        [&](const RouteState&) {
                                            // Looked up while the chat route is being built: the
                                            // conversation has to be in the list before the chat
                                            // opens, though this test never put it there.
                                            listedWhenOpened = list()->findById(QStringLiteral("c2c_carol")).has_value();
                                            return new QWidget;
                                        }));
    QWidget window;
    Router router(config, &window);
    auto* page = qobject_cast<SearchMessagesPage*>(router.currentPage());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->contentLabels().size(), 1);
    EXPECT_EQ(page->contentLabels().first()->text(), QStringLiteral("[非文本消息]"));
    const auto senders = page->findChildren<QLabel*>(QStringLiteral("searchMessageSender"));
    ASSERT_EQ(senders.size(), 1);
    EXPECT_EQ(senders.first()->text(), QString());  // an empty nickname is still the name
    EXPECT_TRUE(page->findChildren<QLabel*>(QStringLiteral("searchMessageTime")).isEmpty());

    auto entry = page->openConversation();
    ASSERT_TRUE(finish(entry));
    EXPECT_TRUE(listedWhenOpened);
    EXPECT_EQ(router.currentLocation(), QStringLiteral("/chat?conversationID=c2c_carol"));

    // Back to the message search page. The pointer is fetched again from the router instead of
    // relying on the old one.
    router.pop();
    page = qobject_cast<SearchMessagesPage*>(router.currentPage());
    ASSERT_TRUE(page);
    auto tap = page->openMessage(0);
    ASSERT_TRUE(finish(tap));
    const QString location = router.currentLocation();
    EXPECT_EQ(queryValue(location, QStringLiteral("showName")), QStringLiteral("a&b=c"));
    // With no keyword the parameter is left out altogether, not passed as an empty value.
    EXPECT_EQ(queryValue(location, QStringLiteral("searchKeyword")), QStringLiteral("<absent>"));
}

// The entry cuts the conversation's name; the mouse resting on it shows the
// whole name exactly as the peer typed it.
TEST_F(SearchPageTest, TheEntrysNameToolTipShowsTheNameExactly) {
    // Installed on the application, as a tool tip is a window of its own and not part of the page.
    installPlainTextGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    for (const QString& name : markupLikeTexts()) {
        SearchMessagesParams params;
        params.conversationID = QStringLiteral("c2c_carol");
        params.conversationName = name;
        QWidget window;
        window.resize(600, 500);
        // The window owns the page, so both go at the end of each round and the next name starts
        // afresh.
        auto* page = new SearchMessagesPage(container_.get(), params, &window);
        page->resize(window.size());
        window.show();
        auto* nameLabel = page->findChild<QLabel*>(QStringLiteral("searchMessagesName"));
        ASSERT_TRUE(nameLabel);
        const std::optional<ShownToolTip> shown = hoverToolTip(nameLabel);
        ASSERT_TRUE(shown) << name.toStdString();
        EXPECT_EQ(shown->text, name);
        // The right text is not enough: in another format Qt could read a name such as <b>x</b> as
        // markup and show it without its tags.
        EXPECT_EQ(shown->format, Qt::PlainText) << name.toStdString();
    }
}

}  // namespace
}  // namespace velora::test
