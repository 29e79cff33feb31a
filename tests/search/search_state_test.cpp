/*
 * Tests the search provider without any page: which contacts, groups and messages a keyword finds,
 * how message hits are paged, and which calls are ignored. Messages are sent through a chat core,
 * contacts and groups are set straight on their providers, and the result is read from the search
 * state. A tap on message.search records the arguments of each request and can rewrite the answer,
 * which lets a test play a service that repeats, shifts or omits hits. Two kinds of request pass
 * through it: the search over all conversations, and the paged search within one, which carries a
 * conversationID. Messages have to be delivered before the search that should find them.
 */
#include "chat_core_harness.h"
#include "conversation_fixture.h"
#include "op_faults.h"
#include "test_util.h"

#include "domain/contacts/friend_remark_util.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/search/presentation/providers/search_provider.h"
#include "platform/chat_sdk/sdk_group.h"
#include "platform/clock/clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <cstdio>
#include <functional>

namespace velora::test {
namespace {

std::shared_ptr<OpTap> tapSearch(devserver::ChatCore& core) { return tapOp(core, QStringLiteral("message.search")); }

// Tells the two kinds of request apart: the search over all conversations leaves conversationID
// out or empty.
bool forOneConversation(const QJsonObject& args) { return !args.value(QLatin1String("conversationID")).toString().isEmpty(); }

// The pages one conversation's hits were asked in: (page index, page size).
QList<QPair<int, int>> conversationPages(const OpTap& tap) {
    QList<QPair<int, int>> pages;
    for (const QJsonObject& call : tap.calls)
        if (forOneConversation(call)) pages.append({call.value("pageIndex").toInt(), call.value("pageSize").toInt()});
    return pages;
}

// Prints pages for the table, such as "0×20 1×20", or "-" when no page was asked.
QString pagesText(const QList<QPair<int, int>>& pages) {
    QStringList out;
    for (const auto& [index, size] : pages) out << QStringLiteral("%1×%2").arg(index).arg(size);
    return out.isEmpty() ? QStringLiteral("-") : out.join(QLatin1Char(' '));
}

// A message without text gives an empty string, so the list keeps its length and each text stays
// at its message's place.
QStringList textsOf(const QList<ChatMessage>& messages) {
    QStringList texts;
    for (const ChatMessage& m : messages) texts << m.text().value_or(QString());
    return texts;
}

// Compared with the number of rows, this shows whether a message is listed twice.
qsizetype distinctIds(const QList<ChatMessage>& messages) {
    QSet<QString> ids;
    for (const ChatMessage& m : messages) ids.insert(m.msgId());
    return ids.size();
}

// The service's clock held at one moment while it lives (every message sent
// meanwhile has the same second); timers run as on the system clock.
class HeldClock final : public Clock {
public:
    // Installs itself, so the object's lifetime is the length of the hold. The destructor installs
    // nullptr and not the clock before it, so two of these must not be nested.
    explicit HeldClock(qint64 atMs) : atMs_(atMs) { Clock::install(this); }
    ~HeldClock() override { Clock::install(nullptr); }
    // The destructor of a copy would end the hold while the first object still lives.
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;
    qint64 nowMs() const override { return atMs_; }
    // Passed on to the system clock, so delayed work still runs although nowMs() stands still.
    ClockTimer singleShot(Ms delay, QObject* context, std::function<void()> fn) override {
        return system_.singleShot(delay, context, std::move(fn));
    }

private:
    qint64 atMs_;
    SystemClock system_;
};

class SearchStateTest : public ChatFixture {
protected:
    SearchNotifier* search() { return container_->read(searchProvider); }
    QStringList contactIds() {
        QStringList ids;
        for (const Contact& c : search()->state().matchedContacts) ids << c.userID;
        return ids;
    }
    // Replaces the whole groups state, so groups from an earlier call are gone.
    void setGroups(const QList<Group>& groups) {
        GroupsState s;
        s.groups = groups;
        container_->read(groupsProvider)->setState(s);
    }
    static Group group(const QString& id, const QString& name) {
        Group g;
        g.groupID = id;
        g.groupName = name;
        g.role = GroupRoleType::member;  // known roles: no reload
        return g;
    }
    // Creates the group on the service, where member lists are fetched from. The search goes
    // through the groups provider, so a test has to call setGroups() as well. A failed ASSERT here
    // leaves this helper, not the test that called it.
    void createGroup(const QString& id, const QString& name, const QStringList& members) {
        SdkCreateGroupInfo info;
        info.groupID = id;
        info.groupName = name;
        QList<SdkCreateGroupMemberInfo> list;
        for (const QString& m : members) list.append({m, SDK_GROUP_MEMBER_ROLE_MEMBER});
        ASSERT_EQ(run(alice_->groups().createGroup(info, list)).code, 0);
        drainEvents();
    }
};

// Puts the keyword into a different text of each contact, so each of the texts is proved to count
// by itself.
TEST_F(SearchStateTest, ContactsMatchEachOfTheSixTextsInListOrder) {
    auto contact = [](const char* id, const char* nick, const char* remark = "") {
        Contact c;
        c.userID = QString::fromLatin1(id);
        c.nickName = QString::fromLatin1(nick);
        c.remark = QString::fromLatin1(remark);
        return c;
    };
    // The hits sit in the shown name, the full remark, the id, the remark, a nickname that has a
    // remark beside it, and the UserName entry.
    Contact byName = contact("u1", "Zqa");
    Contact byFullRemark = contact("u2", "b", "r");
    byFullRemark.friendCustomInfo.insert(FriendRemarkUtil::kCustomRemarkKey, QStringLiteral("long zQ remark"));
    Contact byId = contact("u_zq", "c");
    Contact byRemark = contact("u4", "d", "xzqx");
    Contact byNick = contact("u5", "ZQ nick", "other");
    Contact byNumber = contact("u6", "e");
    byNumber.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("zq-77"));
    const Contact none = contact("u7", "nothing", "here");
    // The contact without a hit stands second, so the result shows that it is left out and that
    // the others keep their order.
    container_->read(contactsProvider)
        ->setState(ContactsState({byName, none, byFullRemark, byId, byRemark, byNick, byNumber}, false, QString()));

    // Blanks around the keyword are trimmed and its letter case is ignored for matching, but the
    // state keeps the case as typed.
    run(search()->search(QStringLiteral("  zQ "), SearchType::contacts));
    EXPECT_EQ(search()->state().keyword, QStringLiteral("zQ"));
    EXPECT_EQ(contactIds(), (QStringList{"u1", "u2", "u_zq", "u4", "u5", "u6"}));
    EXPECT_FALSE(search()->state().isSearching);
    EXPECT_FALSE(search()->state().hasMessages());  // scope not run

    // Blanks reset everything, the scope included.
    run(search()->search(QStringLiteral("   "), SearchType::contacts));
    EXPECT_EQ(search()->state().searchType, SearchType::all);
    EXPECT_FALSE(search()->state().hasAnyResults());
    // Back to the starting value, so paging is open again for the next search.
    EXPECT_TRUE(search()->state().messagesHasMore);
}

// Checks which of a group's matching members is picked to stand for it. The function returns an
// index into the list it is given.
TEST_F(SearchStateTest, BestMemberPrefersEqualThenPrefixThenShorter) {
    auto members = [](const QStringList& names) {
        QList<GroupMember> list;
        for (const QString& n : names) {
            GroupMember member;
            member.userID = n;
            member.nickName = n;
            list.append(member);
        }
        return list;
    };
    struct Case {
        QStringList names;
        QString keyword;
        QString best;
    };
    // "a" equals "A" apart from case and wins. For "an", "anna" beats the shorter "jan" because it
    // begins with the keyword. For "ob" neither name begins with it, so the shorter "bob" wins in
    // either order. With "xy1" and "xy2" all is equal and the first one stays.
    for (const Case& c : {Case{{"ab", "a", "xa"}, "A", "a"}, Case{{"jan", "anna"}, "an", "anna"},
                          Case{{"bob", "bobby"}, "ob", "bob"}, Case{{"bobby", "bob"}, "ob", "bob"},
                          Case{{"xy1", "xy2"}, "y", "xy1"}}) {
        const auto list = members(c.names);
        const qsizetype i = SearchNotifier::bestMemberIndex(list, c.keyword);
        // Stops before at(i), which must not be called with -1.
        ASSERT_GE(i, 0);
        EXPECT_EQ(list.at(i).nickName, c.best) << c.keyword.toStdString();
    }
    EXPECT_EQ(SearchNotifier::bestMemberIndex({}, QStringLiteral("a")), -1);
}

// A group is found by its own id or name, or else through its members. Members are fetched from
// the service only in the second case.
TEST_F(SearchStateTest, GroupsMatchByIdWithoutFetchingMembersOrThroughOneMember) {
    createGroup(QStringLiteral("40000001"), QStringLiteral("Hiking"), {QStringLiteral("bob"), QStringLiteral("carol")});
    createGroup(QStringLiteral("40000002"), QStringLiteral("Chess"), {QStringLiteral("carol")});
    // Alice's full remark for carol is what the member shows.
    Contact carol;
    carol.userID = QStringLiteral("carol");
    carol.nickName = QStringLiteral("Carol");
    carol.friendCustomInfo.insert(FriendRemarkUtil::kCustomRemarkKey, QStringLiteral("Aunt Caroline"));
    container_->read(contactsProvider)->setState(ContactsState({carol}, false, QString()));
    setGroups({group(QStringLiteral("40000001"), QStringLiteral("Hiking")),
               group(QStringLiteral("40000002"), QStringLiteral("Chess"))});
    // Started after the groups were created, so the count holds the fetches of the searches alone.
    const auto log = recordOps({QStringLiteral("group.getMemberList")});

    // The id of the first group holds the keyword: a hit with no member, nothing fetched.
    run(search()->search(QStringLiteral("0001"), SearchType::groups));
    ASSERT_EQ(search()->state().matchedGroups.size(), 1);
    EXPECT_TRUE(search()->state().matchedGroups[0].groupMatched);
    EXPECT_TRUE(search()->state().matchedGroups[0].matchedMembers.isEmpty());
    EXPECT_EQ(log->count(QStringLiteral("group.getMemberList")), 1);  // only the other group's members

    log->clear();
    // "aunt" occurs neither in a group's name nor in carol's nickname, just in Alice's remark for
    // her. Both groups have carol as a member, so both are found.
    run(search()->search(QStringLiteral("aunt"), SearchType::groups));
    const auto groups = search()->state().matchedGroups;
    ASSERT_EQ(groups.size(), 2);
    for (const GroupSearchResult& g : groups) {
        EXPECT_FALSE(g.groupMatched);
        ASSERT_EQ(g.matchedMembers.size(), 1);
        EXPECT_EQ(g.matchedMembers[0].displayName(), QStringLiteral("Aunt Caroline"));
    }
    // Both groups are asked, the second one again although the search before had fetched its
    // members.
    EXPECT_EQ(log->count(QStringLiteral("group.getMemberList")), 2);
}

TEST_F(SearchStateTest, ConversationHitsArePagedByTwentyNewestFirst) {
    // 45 hits make two full pages of 20 and a last one of 5.
    for (int i = 0; i < 45; ++i) sendText(*bob_, QStringLiteral("alice"), QStringLiteral("ping %1").arg(i));
    drainEvents();
    // Tapped after the sending, so the calls seen are those of the search.
    const auto tap = tapSearch(*core_);

    run(search()->search(QStringLiteral("ping"), SearchType::messages));
    // Every page at the one size: the service starts page i at i × 20.
    EXPECT_EQ(conversationPages(*tap), (QList<QPair<int, int>>{{0, 20}, {1, 20}, {2, 20}}));

    const SearchState& s = search()->state();
    ASSERT_EQ(s.messageResults.size(), 1);
    const MessageSearchResultItem& item = s.messageResults[0];
    EXPECT_EQ(item.messageCount, 45);
    ASSERT_EQ(item.messages.size(), 45);
    EXPECT_EQ(distinctIds(item.messages), 45);
    // "ping 44" was sent last and has to come first.
    QStringList newestFirst;
    for (int i = 44; i >= 0; --i) newestFirst << QStringLiteral("ping %1").arg(i);
    EXPECT_EQ(textsOf(item.messages), newestFirst);
    EXPECT_EQ(item.currentMessage()->msgId(), item.messages[0].msgId());
    // Not listed: the id without its prefix.
    EXPECT_EQ(item.conversationName, QStringLiteral("bob"));
    EXPECT_EQ(item.faceUrl, std::nullopt);
    ASSERT_TRUE(item.highlightedText.has_value());
    EXPECT_TRUE(item.highlightedText->contains(QStringLiteral("<span")));
    // Counts conversations, not messages: the 45 hits all belong to one.
    EXPECT_EQ(s.messagesTotalCount, 1);
    EXPECT_FALSE(s.messagesHasMore);
}

// However many hits a conversation has around the page size, all sent in one
// second: each is listed once, newest first (by time, then by its place in
// the chat). Prints the table of what came.
TEST_F(SearchStateTest, EveryHitOfAConversationComesOnceNewestFirstAroundThePageSize) {
    // One hit, a full page and one more, a page and a half, and the counts just below, at and
    // above two full pages, where an error of one in the paging would show.
    const QList<int> counts{1, 20, 21, 30, 39, 40, 41};
    // The closing x keeps one keyword from being found inside a longer one: "hit4x" does not occur
    // in "hit40x", while "hit4" would.
    const auto keyword = [](int n) { return QStringLiteral("hit%1x").arg(n); };
    {
        // Rounded down to a whole second. The block ends the hold before the searches begin, so
        // they run on the normal clock.
        const HeldClock held(QDateTime::currentMSecsSinceEpoch() / 1000 * 1000);
        for (int n : counts)
            for (int i = 1; i <= n; ++i)
                sendText(*bob_, QStringLiteral("alice"), keyword(n) + QStringLiteral(" %1").arg(i));
        // Still inside the block, so deliveries are handled while the clock is held.
        drainEvents();
    }
    const auto tap = tapSearch(*core_);
    std::printf("| hits | rows | distinct | newest first | pages asked (index×size) |\n");
    std::printf("|---|---|---|---|---|\n");
    for (int n : counts) {
        // Each count gets its own record of pages, or the table would add up the earlier ones.
        tap->calls.clear();
        run(search()->search(keyword(n), SearchType::messages));
        const SearchState& s = search()->state();
        ASSERT_EQ(s.messageResults.size(), 1) << n;
        const MessageSearchResultItem& item = s.messageResults[0];
        EXPECT_EQ(item.messageCount, n);
        // All of one second: only their places in the chat tell them apart.
        for (const ChatMessage& m : item.messages) EXPECT_EQ(m.timestamp(), item.messages.first().timestamp()) << n;
        QStringList newestFirst;
        for (int i = n; i >= 1; --i) newestFirst << keyword(n) + QStringLiteral(" %1").arg(i);
        const QStringList texts = textsOf(item.messages);
        std::printf("| %d | %lld | %lld | %s | %s |\n", n, static_cast<long long>(item.messages.size()),
                    static_cast<long long>(distinctIds(item.messages)), texts == newestFirst ? "yes" : "no",
                    qPrintable(pagesText(conversationPages(*tap))));
        EXPECT_EQ(texts, newestFirst) << n;
        EXPECT_EQ(distinctIds(item.messages), n);
        ASSERT_TRUE(item.currentMessage());
        EXPECT_EQ(item.currentMessage()->text(), keyword(n) + QStringLiteral(" %1").arg(n));
        // A smaller last page would shift its start: with a size of 1, page 2 begins at hit 2 and
        // not at hit 40.
        for (const auto& [index, size] : conversationPages(*tap)) EXPECT_EQ(size, 20) << n << " page " << index;
    }
    // Pushes the table out at once, as printf may buffer it when the output goes to a file or
    // pipe.
    std::fflush(stdout);
}

// A hit that arrives between two pages moves the later pages back by one:
// the next page begins with the last hit of the one before. It is listed
// once, and the hits still come to the number the conversation had.
TEST_F(SearchStateTest, AHitThatArrivesBetweenPagesIsListedOnce) {
    // The first page brings "kiwi 25" to "kiwi 6", the second the last five.
    for (int i = 1; i <= 25; ++i) sendText(*bob_, QStringLiteral("alice"), QStringLiteral("kiwi %1").arg(i));
    drainEvents();
    const auto tap = tapSearch(*core_);
    QJsonValue lastOfFirstPage;
    // Plays the late arrival by changing the answers alone: the last hit of page 0 is remembered
    // and put in front of page 1. The search over all conversations passes unchanged.
    tap->rewrite = [&lastOfFirstPage](const QJsonObject& args, QJsonObject answer) {
        if (!forOneConversation(args)) return answer;
        QJsonArray items = answer.value(QLatin1String("messageSearchResultItems")).toArray();
        if (items.isEmpty()) return answer;
        QJsonObject item = items.at(0).toObject();
        QJsonArray list = item.value(QLatin1String("messageList")).toArray();
        if (args.value(QLatin1String("pageIndex")).toInt() == 0 && !list.isEmpty()) {
            lastOfFirstPage = list.last();
        } else if (args.value(QLatin1String("pageIndex")).toInt() == 1 && !lastOfFirstPage.isUndefined()) {
            list.prepend(lastOfFirstPage);
            // Qt's JSON types are values, so the changed list has to be put back into its item,
            // the item into the array and the array into the answer. Leaving out one step would
            // send the old page.
            item.insert(QLatin1String("messageList"), list);
            items.replace(0, item);
            answer.insert(QLatin1String("messageSearchResultItems"), items);
        }
        return answer;
    };

    run(search()->search(QStringLiteral("kiwi"), SearchType::messages));
    ASSERT_EQ(search()->state().messageResults.size(), 1);
    const MessageSearchResultItem& item = search()->state().messageResults[0];
    QStringList newestFirst;
    for (int i = 25; i >= 1; --i) newestFirst << QStringLiteral("kiwi %1").arg(i);
    EXPECT_EQ(textsOf(item.messages), newestFirst);
    // Page 1 now holds six hits, one of them known. Adding it again would make 26 rows; counting
    // it as new could end the pages one hit too early.
    EXPECT_EQ(distinctIds(item.messages), 25);
}

// A service that answers every page with the first one (it leaves the page
// index out) ends the pages: the search ends with the hits it brought once.
TEST_F(SearchStateTest, PagesThatBringNoNewHitEndTheConversationsHits) {
    // With 45 hits an honest service would need three pages, so the count alone gives the search
    // reason to go on after the first.
    for (int i = 1; i <= 45; ++i) sendText(*bob_, QStringLiteral("alice"), QStringLiteral("fig %1").arg(i));
    drainEvents();
    const auto tap = tapSearch(*core_);
    QJsonObject firstPage;
    // Keeps the answer to page 0 and gives it again for each later page of the conversation.
    tap->rewrite = [&firstPage](const QJsonObject& args, QJsonObject answer) {
        if (!forOneConversation(args)) return answer;
        if (args.value(QLatin1String("pageIndex")).toInt() == 0) firstPage = answer;
        return firstPage.isEmpty() ? answer : firstPage;
    };

    run(search()->search(QStringLiteral("fig"), SearchType::messages));
    ASSERT_EQ(search()->state().messageResults.size(), 1);
    const MessageSearchResultItem& item = search()->state().messageResults[0];
    QStringList newestFirst;
    // The first page holds 20 hits, "fig 45" down to "fig 26".
    for (int i = 45; i > 25; --i) newestFirst << QStringLiteral("fig %1").arg(i);
    EXPECT_EQ(textsOf(item.messages), newestFirst);
    // The repeat of page 0 brings no unknown id, so page 2 is never asked. Without that stop the
    // search might go on asking for hits that never come.
    EXPECT_EQ(conversationPages(*tap), (QList<QPair<int, int>>{{0, 20}, {1, 20}}));
}

TEST_F(SearchStateTest, UnlistedOneHitIsNamedAfterTheSenderAndAnEmptyOneHitIsSkipped) {
    // One hit in the chat with bob and two in the chat with carol, so the two ways of naming a
    // conversation that is not in the list are both used.
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("kiwi once"));
    sendText(*alice_, QStringLiteral("carol"), QStringLiteral("kiwi one"));
    sendText(*alice_, QStringLiteral("carol"), QStringLiteral("kiwi two"));
    drainEvents();

    run(search()->search(QStringLiteral("kiwi"), SearchType::messages));
    // Sorted by id, so the checks do not depend on the order of the conversations.
    QHash<QString, MessageSearchResultItem> byId;
    for (const auto& item : search()->state().messageResults) byId.insert(item.conversationID, item);
    ASSERT_EQ(byId.size(), 2);
    // A single hit brings its message along, and the sender's nickname "Bob" becomes the name.
    // With two hits the name is the id without its prefix, so carol stays in lower case.
    EXPECT_EQ(byId[QStringLiteral("c2c_bob")].conversationName, QStringLiteral("Bob"));
    EXPECT_EQ(byId[QStringLiteral("c2c_bob")].messages.size(), 1);
    EXPECT_EQ(byId[QStringLiteral("c2c_carol")].conversationName, QStringLiteral("carol"));

    // A listed conversation keeps its own name and avatar.
    run(list()->loadConversations(true));
    run(search()->search(QStringLiteral("kiwi"), SearchType::messages));
    for (const auto& item : search()->state().messageResults) {
        if (item.conversationID == QStringLiteral("c2c_bob")) {
            EXPECT_TRUE(item.faceUrl.has_value());
        }
    }

    // The chat SDK reports one hit but no message: the conversation is left out.
    const auto tap = tapSearch(*core_);
    // Empties the message lists in the answer over all conversations and leaves the requests for
    // one conversation alone. Carol's two hits are fetched by such a request and survive; bob's
    // single hit is taken from the first answer and is lost.
    tap->rewrite = [](const QJsonObject& args, QJsonObject answer) {
        if (forOneConversation(args)) return answer;
        QJsonArray items;
        for (const auto& v : answer.value("messageSearchResultItems").toArray()) {
            QJsonObject item = v.toObject();
            item.insert(QStringLiteral("messageList"), QJsonArray());
            items.append(item);
        }
        answer.insert(QStringLiteral("messageSearchResultItems"), items);
        return answer;
    };
    run(search()->search(QStringLiteral("kiwi"), SearchType::messages));
    ASSERT_EQ(search()->state().messageResults.size(), 1);
    EXPECT_EQ(search()->state().messageResults[0].conversationID, QStringLiteral("c2c_carol"));
}

// Checks when loadMoreMessages() asks for a page and when it returns without a request, judged by
// the page indexes the tap has seen.
TEST_F(SearchStateTest, FurtherPagesAppendUntilAnEmptyPageAndOnlyWhenIdle) {
    const auto tap = tapSearch(*core_);
    // 25 conversations reported, but the third page brings none.
    tap->rewrite = [](const QJsonObject& args, QJsonObject) {
        const int page = args.value("pageIndex").toInt();
        QJsonArray items;
        // Pages 0 and 1 bring ten conversations each with ids of their own, and later pages bring
        // none. The reported total stays 25, so the total alone would never end the paging.
        for (int i = 0; page < 2 && i < 10; ++i)
            items.append(QJsonObject{{"conversationID", QStringLiteral("c2c_p%1_%2").arg(page).arg(i)},
                                     {"messageCount", 0},
                                     {"messageList", QJsonArray()}});
        return QJsonObject{{"totalCount", 25}, {"messageSearchResultItems", items}};
    };
    auto pageIndexes = [&] {
        QList<int> list;
        for (const auto& call : tap->calls) list << call.value("pageIndex").toInt();
        return list;
    };

    auto running = search()->search(QStringLiteral("x"), SearchType::messages);
    // The state is marked as searching as soon as search() returns, before any answer, and that is
    // what holds off the call below.
    ASSERT_TRUE(search()->state().isSearching);
    run(search()->loadMoreMessages());  // a search runs: nothing
    run(std::move(running));
    // The call made during the search left no trace: neither a request for page 1 nor one that was
    // put off until later.
    EXPECT_EQ(pageIndexes(), QList<int>{0});
    EXPECT_EQ(search()->state().messagesTotalCount, 25);
    EXPECT_TRUE(search()->state().messagesHasMore);

    run(search()->loadMoreMessages());
    // Ten more are appended to the first ten. As 20 is below the total of 25, more are still
    // expected.
    EXPECT_EQ(search()->state().messageResults.size(), 20);
    EXPECT_EQ(search()->state().messagesCurrentPage, 1);
    EXPECT_TRUE(search()->state().messagesHasMore);

    run(search()->loadMoreMessages());  // an empty page ends paging
    EXPECT_EQ(search()->state().messageResults.size(), 20);
    // Ended by the empty page, although 20 of the reported 25 are listed.
    EXPECT_FALSE(search()->state().messagesHasMore);
    EXPECT_FALSE(search()->state().isSearching);

    run(search()->loadMoreMessages());  // after the last page: nothing
    EXPECT_EQ(pageIndexes(), (QList<int>{0, 1, 2}));
    search()->clearSearch();
    run(search()->loadMoreMessages());  // no keyword: nothing
    EXPECT_EQ(pageIndexes(), (QList<int>{0, 1, 2}));
}

TEST_F(SearchStateTest, AnOlderSearchThatAnswersLastIsDropped) {
    // The text holds both keywords, so a message hit of the first search would show up if its late
    // answer got into the state.
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("carol and bob"));
    drainEvents();
    Contact carol;
    carol.userID = QStringLiteral("carol");
    container_->read(contactsProvider)->setState(ContactsState({carol}, false, QString()));

    // The first search waits for the chat core; the second, contacts only, is done at once.
    auto first = search()->search(QStringLiteral("bob"));
    // Runs to its end while the first search is still open, so the state belongs to "carol" when
    // the answer for "bob" comes.
    run(search()->search(QStringLiteral("carol"), SearchType::contacts));
    // The dropped search still has to finish normally. It may change neither the results nor the
    // isSearching flag of the newer one.
    run(std::move(first));
    const SearchState& s = search()->state();
    EXPECT_EQ(s.keyword, QStringLiteral("carol"));
    EXPECT_EQ(s.searchType, SearchType::contacts);
    EXPECT_FALSE(s.isSearching);
    EXPECT_EQ(contactIds(), QStringList{"carol"});
    EXPECT_TRUE(s.messageResults.isEmpty());

    // Switching the scope searches again; without a keyword it only changes the scope.
    run(search()->switchSearchType(SearchType::messages));
    // The keyword "carol" stays, but the new scope covers messages alone, so the contact found
    // before is gone and the message is found instead.
    EXPECT_TRUE(search()->state().matchedContacts.isEmpty());
    EXPECT_EQ(search()->state().messageResults.size(), 1);
    search()->clearSearch();
    run(search()->switchSearchType(SearchType::groups));
    EXPECT_EQ(search()->state().searchType, SearchType::groups);
    EXPECT_TRUE(search()->state().keyword.isEmpty());
}

}  // namespace
}  // namespace velora::test
