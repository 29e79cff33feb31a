/*
 * Drives a ChatHistory against the core of the fixture and checks both the search requests it
 * sends and the state it leaves behind. Tests first send messages, then change the filter, keyword
 * or member, and compare the state with the calls recorded by a tap on message.search. The tap can
 * also rewrite an answer or make a call fail. Choosing a filter or member starts a search by
 * itself and is followed by drainEvents, while a keyword waits for searchMessages, whose task is
 * passed to run.
 */
#include "chat_core_harness.h"
#include "chat_history_fixture.h"
#include "op_faults.h"
#include "test_util.h"

#include "features/chat/presentation/chat_history/providers/chat_history_provider.h"
#include "platform/state/provider_container.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velora::test {
namespace {

// A missing key gives an empty list too, because toArray on an undefined value returns an empty
// array.
QList<int> intsOf(const QJsonValue& value) {
    QList<int> out;
    for (const QJsonValue& v : value.toArray()) out.append(v.toInt());
    return out;
}

QStringList stringsOf(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& v : value.toArray()) out.append(v.toString());
    return out;
}

// Pages in the order they were asked, repeats included, so a retry shows up as the same number
// twice.
QList<int> pagesAsked(const OpTap& tap) {
    QList<int> pages;
    for (const QJsonObject& call : tap.calls) pages.append(call.value(QLatin1String("pageIndex")).toInt());
    return pages;
}

class ChatHistoryStateTest : public ChatHistoryFixture {
protected:
    void SetUp() override {
        ChatHistoryFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the next line would go on to use core_ after a failed setup.
        if (HasFatalFailure()) return;
        tap_ = tapOp(*core_, QStringLiteral("message.search"));
    }
    // The history of alice's chat with bob.
    ChatHistory history_{QStringLiteral("c2c_bob")};
    // Its calls add up over the whole test, so the expected sizes below count all requests since
    // SetUp.
    std::shared_ptr<OpTap> tap_;
};

// An error lives for one copy: copyWith drops it unless a new one is given, while the member is
// carried over. clearSelectedMember wins over an id passed in the same call and clears the name as
// well.
TEST_F(ChatHistoryStateTest, CopiesReplaceTheErrorAndClearTheMemberOnRequest) {
    ChatHistoryState s;
    s = s.copyWith({.selectedMemberID = QStringLiteral("bob"), .selectedMemberName = QStringLiteral("Bob"),
                    .error = QStringLiteral("boom")});
    EXPECT_EQ(s.error, QStringLiteral("boom"));
    s = s.copyWith({.currentPage = 2});
    EXPECT_FALSE(s.error.has_value());
    EXPECT_EQ(s.selectedMemberID, QStringLiteral("bob"));
    s = s.copyWith({.selectedMemberID = QStringLiteral("carol"), .clearSelectedMember = true});
    EXPECT_FALSE(s.selectedMemberID.has_value());
    EXPECT_FALSE(s.selectedMemberName.has_value());
}

// The message sent first gives a wrongly started search something to find. Both incomplete
// searches must end without a request and with isLoading off.
TEST_F(ChatHistoryStateTest, NothingToSearchAsksNothing) {
    sendText(QStringLiteral("hello"));
    run(history_.searchMessages(true));  // `all` without a keyword
    history_.setFilterType(FilterType::member);  // no member chosen
    drainEvents();
    EXPECT_TRUE(tap_->calls.isEmpty());
    EXPECT_TRUE(history_.state().messages.isEmpty());
    EXPECT_FALSE(history_.state().hasMore);
    EXPECT_FALSE(history_.state().isLoading);
}

TEST_F(ChatHistoryStateTest, RequestsCarryTheFilterTypesAndTheMember) {
    // An empty type list means the request is not narrowed by type. The file, image and video
    // filters share type 2, so their answers can hold messages of another kind that ChatHistory
    // has to sort out itself.
    struct Case {
        FilterType filter;
        QList<int> types;
    };
    for (const Case& c : {Case{FilterType::all, {}}, Case{FilterType::member, {}}, Case{FilterType::file, {2, 6}},
                          Case{FilterType::image, {2, 3}}, Case{FilterType::video, {2, 5}}})
        EXPECT_EQ(ChatHistory::getMessageType(c.filter), c.types) << int(c.filter);

    history_.setFilterType(FilterType::file);
    drainEvents();
    ASSERT_EQ(tap_->calls.size(), 1);
    const QJsonObject file = tap_->calls.at(0);
    EXPECT_TRUE(stringsOf(file.value(QLatin1String("keywordList"))).isEmpty());
    EXPECT_EQ(intsOf(file.value(QLatin1String("messageTypeList"))), (QList<int>{2, 6}));
    EXPECT_EQ(file.value(QLatin1String("conversationID")).toString(), QStringLiteral("c2c_bob"));
    EXPECT_EQ(file.value(QLatin1String("pageSize")).toInt(), 20);
    EXPECT_TRUE(stringsOf(file.value(QLatin1String("senderUserIDList"))).isEmpty());

    // Choosing a member also switches the filter from file to member, and the two changes together
    // cost one request.
    history_.setSelectedMember(QStringLiteral("bob"), QStringLiteral("Bob"));
    drainEvents();
    ASSERT_EQ(tap_->calls.size(), 2);
    EXPECT_EQ(stringsOf(tap_->calls.at(1).value(QLatin1String("senderUserIDList"))), QStringList{"bob"});
    EXPECT_EQ(history_.state().filterType, FilterType::member);
    EXPECT_EQ(history_.state().selectedMemberName, QStringLiteral("Bob"));
}

// The request matches by type, so all three messages come back for the image filter and
// ChatHistory drops the rich text without an image and the file. hasMore follows the number of
// matches, not the number kept: 3 fit in a page of 20.
TEST_F(ChatHistoryStateTest, ImageFilterKeepsRichTextWithAnImageOnly) {
    sendRichText(true);
    sendRichText(false);
    sendFile(QStringLiteral("a.pdf"));
    history_.setFilterType(FilterType::image);
    drainEvents();
    const ChatHistoryState& s = history_.state();
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages.first().richTextHasImage());
    EXPECT_FALSE(s.hasMore);  // 3 matches of types 2 and 3, one page

    history_.setFilterType(FilterType::file);
    drainEvents();
    ASSERT_EQ(history_.state().messages.size(), 1);
    EXPECT_EQ(history_.state().messages.first().fileName(), QStringLiteral("a.pdf"));
}

// The boundary case: 20 matches fill page 0 exactly, and the total shows that nothing follows. A
// check for a full page alone would ask for an empty page 1.
TEST_F(ChatHistoryStateTest, ExactlyTwentyIsOnePage) {
    for (int i = 0; i < 20; ++i) sendFile(QStringLiteral("f%1.txt").arg(i));
    history_.setFilterType(FilterType::file);
    drainEvents();
    EXPECT_EQ(pagesAsked(*tap_), QList<int>{0});
    EXPECT_EQ(history_.state().messages.size(), 20);
    EXPECT_FALSE(history_.state().hasMore);
    run(history_.loadMore());  // after the last page: nothing
    EXPECT_EQ(tap_->calls.size(), 1);
}

TEST_F(ChatHistoryStateTest, AShortPageAsksForTheNextAtOnce) {
    // 21 custom messages match the file types; the rich texts are no files.
    for (int i = 0; i < 19; ++i) sendFile(QStringLiteral("f%1.txt").arg(i));
    sendRichText(false);
    sendRichText(false);
    // Page 0 holds 20 of the 21 matches, so at least one of them is a rich text and 18 or 19 files
    // remain. That is less than a full page, so page 1 is fetched without a loadMore.
    history_.setFilterType(FilterType::file);
    drainEvents();
    EXPECT_EQ(pagesAsked(*tap_), (QList<int>{0, 1}));
    EXPECT_EQ(history_.state().messages.size(), 19);
    EXPECT_FALSE(history_.state().hasMore);
    // currentPage is the next page to ask for: pages 0 and 1 are done.
    EXPECT_EQ(history_.state().currentPage, 2);
}

TEST_F(ChatHistoryStateTest, AFailedPageKeepsTheEarlierOnesAndTheRetryAsksItAgain) {
    for (int i = 0; i < 60; ++i) sendText(QStringLiteral("note %1").arg(i));
    tap_->rewrite = [](const QJsonObject&, QJsonObject answer) {
        answer.insert(QStringLiteral("totalCount"), 100);  // more pages than there are
        return answer;
    };
    // Pages 0 to 2 bring all 60 notes. The claimed total of 100 keeps hasMore true, so page 3 is
    // asked for and fails.
    tap_->failWhen = [](const QJsonObject& args) { return args.value(QLatin1String("pageIndex")).toInt() == 3; };
    history_.setSearchKeyword(QStringLiteral("note"));
    run(history_.searchMessages(true));
    run(history_.loadMore());
    run(history_.loadMore());
    ASSERT_EQ(history_.state().messages.size(), 60);
    run(history_.loadMore());
    EXPECT_EQ(history_.state().error, ChatHistory::kSearchFailedError);
    EXPECT_EQ(history_.state().messages.size(), 60);
    // A failed page does not advance currentPage, which is what lets the retry ask for page 3
    // again.
    EXPECT_EQ(history_.state().currentPage, 3);
    EXPECT_FALSE(history_.state().isLoading);

    tap_->failWhen = {};
    // false continues at currentPage and keeps the list, where true starts over at page 0. Page 3
    // comes back empty but still counts as done, and it does not pull in page 4 although the
    // claimed total would allow it.
    run(history_.searchMessages(false));  // the retry
    EXPECT_EQ(pagesAsked(*tap_), (QList<int>{0, 1, 2, 3, 3}));
    EXPECT_FALSE(history_.state().error.has_value());
    EXPECT_EQ(history_.state().currentPage, 4);

    // A keyword change alone only clears the error.
    tap_->failWhen = [](const QJsonObject&) { return true; };
    run(history_.loadMore());
    ASSERT_TRUE(history_.state().error.has_value());
    history_.setSearchKeyword(QStringLiteral("other"));
    EXPECT_FALSE(history_.state().error.has_value());
    EXPECT_EQ(history_.state().messages.size(), 60);
}

TEST_F(ChatHistoryStateTest, LoadMoreWhileARequestRunsDoesNothing) {
    for (int i = 0; i < 25; ++i) sendText(QStringLiteral("note %1").arg(i));
    history_.setSearchKeyword(QStringLiteral("note"));
    run(history_.searchMessages(true));
    ASSERT_TRUE(history_.state().hasMore);
    // loadMore runs up to its request before it returns, so isLoading is already set here. The
    // second call sees that and returns at once; otherwise page 1 would be asked for twice and its
    // 5 messages added twice.
    auto first = history_.loadMore();
    EXPECT_TRUE(history_.state().isLoading);
    run(history_.loadMore());
    run(std::move(first));
    EXPECT_EQ(pagesAsked(*tap_), (QList<int>{0, 1}));
    EXPECT_EQ(history_.state().messages.size(), 25);
}

TEST_F(ChatHistoryStateTest, AnAnswerForAnOlderFilterIsDroppedAndTheNewestSearchRuns) {
    sendFile(QStringLiteral("old.pdf"));
    sendRichText(true);
    history_.setFilterType(FilterType::file);  // running
    EXPECT_TRUE(history_.state().isLoading);
    // The list is emptied at once, but the image request goes out after the file search has ended.
    // That makes two calls, and old.pdf from the first answer must not reach the state.
    history_.setFilterType(FilterType::image);  // asked for while the file search runs
    EXPECT_TRUE(history_.state().messages.isEmpty());
    drainEvents();
    ASSERT_EQ(tap_->calls.size(), 2);
    EXPECT_EQ(intsOf(tap_->calls.at(1).value(QLatin1String("messageTypeList"))), (QList<int>{2, 3}));
    const ChatHistoryState& s = history_.state();
    EXPECT_EQ(s.filterType, FilterType::image);
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages.first().richTextHasImage());
    EXPECT_FALSE(s.isLoading);

    // The same for a member chosen while a keyword search runs.
    sendText(QStringLiteral("from bob"));
    history_.setFilterType(FilterType::all);
    history_.setSearchKeyword(QStringLiteral("bob"));
    // "from bob" matches this keyword, so it would appear below if the late answer were taken. The
    // member filter alone has nobody to search for; choosing the member is what queues the new
    // search.
    auto running = history_.searchMessages(true);
    history_.setFilterType(FilterType::member);
    history_.setSelectedMember(QStringLiteral("nobody"), QStringLiteral("Nobody"));
    run(std::move(running));
    drainEvents();
    EXPECT_EQ(stringsOf(tap_->calls.last().value(QLatin1String("senderUserIDList"))), QStringList{"nobody"});
    EXPECT_TRUE(history_.state().messages.isEmpty());
    EXPECT_FALSE(history_.state().isLoading);
}

TEST_F(ChatHistoryStateTest, AnEmptyConversationIdIsAnError) {
    // The keyword is needed here: without one the search would end early for lack of anything to
    // look for and the id would not be the reason.
    ChatHistory nameless{QString()};
    nameless.setSearchKeyword(QStringLiteral("x"));
    run(nameless.searchMessages(true));
    EXPECT_EQ(nameless.state().error, QStringLiteral("会话ID为空"));
    EXPECT_FALSE(nameless.state().isLoading);
    EXPECT_TRUE(tap_->calls.isEmpty());
}

TEST_F(ChatHistoryStateTest, TheFamilyLivesOnlyWhileWatched) {
    ProviderContainer container;
    QObject page;
    const QString id = QStringLiteral("group_g1");
    EXPECT_EQ(chatHistoryProvider.memberName(id), QStringLiteral("chatHistoryProvider(group_g1)"));
    ChatHistory* watched = container.watch(chatHistoryProvider, id, &page, [](ChatHistory*) {});
    EXPECT_EQ(watched->conversationID(), id);
    watched->setSearchKeyword(QStringLiteral("kept while watched"));
    // The member is removed through the event loop, hence the drainEvents before the check. From
    // then on watched must not be used, and the read below builds a new ChatHistory with an empty
    // keyword.
    container.unwatch(chatHistoryProvider, id, &page);
    drainEvents();
    EXPECT_FALSE(container.exists(chatHistoryProvider, id));
    EXPECT_TRUE(container.read(chatHistoryProvider, id)->state().searchKeyword.isEmpty());
}

}  // namespace
}  // namespace velora::test
