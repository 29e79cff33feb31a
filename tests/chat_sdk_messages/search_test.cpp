// Local search: case-insensitive substrings of texts, file names and the
// searchable text of custom payloads (not their raw JSON); type, sender and
// time filters; all-conversation and one-conversation modes.
#include "devserver/core/message_inject.h"
#include "msg_fixture.h"
#include "test_util.h"

namespace velora::test {

// Prepares six messages at ten-second steps and signs in three users before each test. Expected
// results are given relative to t0_, and ids_ holds the first five message IDs in sending order,
// so ids_[1] is "hello again" and ids_[4] the group message. The injected file has no entry there.
class SearchTest : public MsgFixture {
protected:
    void SetUp() override {
        // The base class has to run first: signIn needs the open core, the stored users and the
        // friendships.
        MsgFixture::SetUp();
        alice_ = signIn(QStringLiteral("alice"));
        bob_ = signIn(QStringLiteral("bob"));
        carol_ = signIn(QStringLiteral("carol"));
        t0_ = clock_->nowSecs();
        ids_ << sendText(*bob_, QStringLiteral("alice"), QStringLiteral("Hello World")).data->msgID;  // t0
        advanceSecs(10);
        ids_ << sendText(*alice_, QStringLiteral("bob"), QStringLiteral("hello again")).data->msgID;  // t0 + 10
        advanceSecs(10);
        // The payload holds the search word in a text piece and a file name in a second piece, so
        // both kinds of searchable content are found within one message. Its keys and type names
        // serve as words that must not match.
        ids_ << sendCustom(*carol_, QStringLiteral("alice"), {},
                           QStringLiteral(R"({"type":"richText","pieces":[{"type":"text","text":"HELLO in rich text"},)"
                                          R"({"type":"file","fileName":"report.pdf"}]})"))
                    .data->msgID;  // t0 + 20
        advanceSecs(10);
        ids_ << sendCustom(*alice_, QStringLiteral("carol"), {},
                           QStringLiteral(R"({"type":"file","fileName":"hello.docx","fileSize":10})"))
                    .data->msgID;  // t0 + 30
        advanceSecs(10);
        ids_ << sendGroupText(*bob_, QStringLiteral("group hello")).data->msgID;  // t0 + 40
        advanceSecs(10);
        // The file message is injected into the core directly, not sent through an SDK. It leaves
        // the clock at t0 + 50, which is the "now" of the tests that do not move it.
        devserver::InjectedMessage file;
        file.sender = QStringLiteral("bob");
        file.receiver = QStringLiteral("alice");
        file.elemType = SDK_ELEM_TYPE_FILE;
        file.element = QJsonObject{{QStringLiteral("fileName"), QStringLiteral("Budget.xlsx")}};
        ASSERT_EQ(devserver::injectMessage(*core_, file).code, 0);  // t0 + 50
        // The searches look at local data, so the messages still under way have to be delivered
        // first.
        drainEvents();
    }

    // A failed search is reported here and yields an empty result, so callers can read the fields
    // without checking.
    SdkMessageSearchResult search(MsgClient& c, SdkMessageSearchParam p) {
        const auto r = run(c.messages().searchLocalMessages(p));
        EXPECT_TRUE(r.hasData()) << r.code << " " << r.desc.toStdString();
        return r.data.value_or(SdkMessageSearchResult{});
    }
    static SdkMessageSearchParam keyword(const QString& k) {
        SdkMessageSearchParam p;
        p.keywordList = {k};
        return p;
    }
    static QStringList conversationsOf(const SdkMessageSearchResult& r) {
        QStringList out;
        for (const auto& item : r.messageSearchResultItems) out << item.conversationID;
        return out;
    }
    // Gives the text of a hit, or its message ID where it has no text element, so a hit of another
    // kind still shows up in a comparison.
    static QStringList textsOf(const SdkMessageSearchResult& r) {
        QStringList out;
        for (const auto& item : r.messageSearchResultItems)
            for (const auto& m : item.messageList) out << (m.textElem ? m.textElem->text : m.msgID);
        return out;
    }

    std::unique_ptr<MsgClient> alice_, bob_, carol_;
    qint64 t0_ = 0;
    QStringList ids_;
};

TEST_F(SearchTest, AllConversationsGroupsHitsNewestFirstWithTheSingleHitRule) {
    SdkMessageSearchParam p = keyword(QStringLiteral("HELLO"));
    p.pageSize = 10;
    const auto r = search(*alice_, p);
    // Without a conversation ID the total counts conversations, not messages: here 3, although
    // five messages match.
    EXPECT_EQ(r.totalCount, 3);
    // The order follows the newest hit in each conversation: t0 + 40, t0 + 30 and t0 + 10. Bob's
    // chat has the latest message overall, the file at t0 + 50, but that is no hit and so does not
    // move the chat up.
    ASSERT_EQ(conversationsOf(r), (QStringList{QStringLiteral("group_g1"), QStringLiteral("c2c_carol"),
                                               QStringLiteral("c2c_bob")}));
    const auto& items = r.messageSearchResultItems;
    EXPECT_EQ(items[0].messageCount, 1);
    ASSERT_EQ(items[0].messageList.size(), 1);  // the only hit comes along
    EXPECT_EQ(items[0].messageList.first().msgID, ids_[4]);
    EXPECT_EQ(items[1].messageCount, 2);  // rich text and file payload, not the description
    // With two or more hits just the count is given and the list stays empty; the messages come
    // from a search in that one conversation.
    EXPECT_TRUE(items[1].messageList.isEmpty());
    EXPECT_EQ(items[2].messageCount, 2);

    p.pageSize = 2;
    // Pages count from 0. With two conversations to a page, page 0 holds the group and Carol's
    // chat, and page 1 is left with Bob's.
    p.pageIndex = 1;
    const auto second = search(*alice_, p);
    EXPECT_EQ(second.totalCount, 3);
    EXPECT_EQ(conversationsOf(second), QStringList{QStringLiteral("c2c_bob")});
}

TEST_F(SearchTest, OneConversationPagesItsHitsNewestFirst) {
    // The keyword lies in the middle of "hello", so a match need not begin at the start of a word.
    SdkMessageSearchParam p = keyword(QStringLiteral("ell"));
    p.conversationID = QStringLiteral("c2c_bob");
    p.pageSize = 20;
    const auto r = search(*alice_, p);
    // With a conversation ID the total counts messages, and the paging applies to messages too.
    EXPECT_EQ(r.totalCount, 2);
    EXPECT_EQ(textsOf(r), (QStringList{QStringLiteral("hello again"), QStringLiteral("Hello World")}));

    p.pageSize = 1;
    p.pageIndex = 1;
    EXPECT_EQ(textsOf(search(*alice_, p)), QStringList{QStringLiteral("Hello World")});
    // A page past the end is no error: it is empty, and the total still says 2.
    p.pageIndex = 2;
    const auto beyond = search(*alice_, p);
    EXPECT_EQ(beyond.totalCount, 2);
    EXPECT_TRUE(textsOf(beyond).isEmpty());
}

TEST_F(SearchTest, WhatMatches) {
    // The keywords with no hits are JSON keys, type names and the description of the custom
    // messages. "rich text" with a space is in the message's text and matches, while "richText" is
    // the payload's type and does not.
    struct Case {
        const char* keyword;
        int hits;  // in all of alice's chats
    } cases[] = {{"world", 1},       {"REPORT.PDF", 1}, {"budget", 1},  {"rich text", 1},
                 {"type", 0},        {"richText", 0},   {"fileName", 0}, {"[混合消息]", 0},
                 {"hello again", 1}, {"nothing", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        // The message counts are added up over the conversations, because the total of such a
        // search would count conversations.
        int hits = 0;
        for (const auto& item : search(*alice_, keyword(QString::fromUtf8(c.keyword))).messageSearchResultItems)
            hits += item.messageCount;
        EXPECT_EQ(hits, c.hits);
    }
    // Nobody finds what they cannot see.
    auto dave = signIn(QStringLiteral("dave"));
    // Dave has no chat with the others and is not in the group, so although five messages contain
    // the word, none is visible to him.
    EXPECT_EQ(search(*dave, keyword(QStringLiteral("hello"))).totalCount, 0);
}

TEST_F(SearchTest, TypeSenderAndTimeFilters) {
    // Types alone, without keywords (the files tab of a chat).
    SdkMessageSearchParam files;
    files.conversationID = QStringLiteral("c2c_carol");
    files.messageTypeList = {SDK_ELEM_TYPE_CUSTOM, SDK_ELEM_TYPE_FILE};
    files.pageSize = 20;
    // Both messages in Carol's chat are custom ones. In Bob's chat the two texts are filtered out
    // and the injected file remains.
    EXPECT_EQ(search(*alice_, files).totalCount, 2);
    files.conversationID = QStringLiteral("c2c_bob");
    const auto bobFiles = search(*alice_, files);
    EXPECT_EQ(bobFiles.totalCount, 1);
    EXPECT_EQ(bobFiles.messageSearchResultItems.first().messageList.first().fileElem->fileName,
              QStringLiteral("Budget.xlsx"));

    SdkMessageSearchParam bySender = keyword(QStringLiteral("hello"));
    // Carol's chat drops out because its hits come from Carol and Alice. Bob's chat stays for
    // "Hello World", which he wrote himself.
    bySender.senderUserIDList = {QStringLiteral("bob")};
    EXPECT_EQ(conversationsOf(search(*alice_, bySender)),
              (QStringList{QStringLiteral("group_g1"), QStringLiteral("c2c_bob")}));
    // A member's messages without keyword, as the member filter asks.
    SdkMessageSearchParam member;
    member.conversationID = QStringLiteral("group_g1");
    member.senderUserIDList = {QStringLiteral("bob")};
    EXPECT_EQ(search(*alice_, member).totalCount, 1);
    // A list that holds an empty ID still filters and matches no sender; it does not count as
    // having no filter.
    member.senderUserIDList = {QString()};
    EXPECT_EQ(search(*alice_, member).totalCount, 0);

    // The position is the upper end of the window, with 0 standing for now, and the period reaches
    // back from there, with 0 meaning no lower limit. For example, position t0 + 5 with period 5
    // covers t0 to t0 + 5 and includes the message sent exactly at t0. Position 0 with period 15
    // covers t0 + 35 to t0 + 50, which leaves the group message at t0 + 40 as the one hit.
    struct Window {
        const char* name;
        qint64 position;
        qint64 period;
        QStringList conversations;
    } windows[] = {
        {"no limit", 0, 0, {"group_g1", "c2c_carol", "c2c_bob"}},
        {"first five seconds", t0_ + 5, 5, {"c2c_bob"}},
        {"not newer than t0+25", t0_ + 25, t0_ + 25, {"c2c_carol", "c2c_bob"}},
        {"up to t0+30, no lower limit", t0_ + 30, 0, {"c2c_carol", "c2c_bob"}},
        {"the last 15 seconds from now", 0, 15, {"group_g1"}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        SdkMessageSearchParam p = keyword(QStringLiteral("hello"));
        p.searchTimePosition = w.position;
        p.searchTimePeriod = w.period;
        EXPECT_EQ(conversationsOf(search(*alice_, p)), w.conversations);
    }
}

TEST_F(SearchTest, DeletedAndRevokedMessagesDropOut) {
    // Alice deletes "hello again" for herself, while Bob's revoke takes the group message away
    // from everyone.
    ASSERT_EQ(run(alice_->messages().deleteMessages({ids_[1]})).code, 0);
    ASSERT_EQ(run(bob_->messages().revokeMessage(ids_[4])).code, 0);
    const auto forAlice = search(*alice_, keyword(QStringLiteral("hello")));
    EXPECT_EQ(conversationsOf(forAlice), (QStringList{QStringLiteral("c2c_carol"), QStringLiteral("c2c_bob")}));
    // Of the two hits in Bob's chat "Hello World" is left.
    EXPECT_EQ(forAlice.messageSearchResultItems.last().messageCount, 1);
    // Bob deleted nothing, yet his own revoked message is gone for him too:
    // by its words, and by its kind and sender with no words at all.
    const auto forBob = search(*bob_, keyword(QStringLiteral("hello")));
    EXPECT_EQ(conversationsOf(forBob), (QStringList{QStringLiteral("c2c_alice")}));
    // Both texts are still there for Bob, since Alice's deletion did not touch his copy.
    EXPECT_EQ(forBob.messageSearchResultItems.last().messageCount, 2);
    SdkMessageSearchParam inGroup;
    inGroup.conversationID = QStringLiteral("group_g1");
    inGroup.senderUserIDList = {QStringLiteral("bob")};
    inGroup.messageTypeList = {SDK_ELEM_TYPE_TEXT};
    // Bob comes first because a sender keeps the text of a revoked message. Search therefore
    // cannot rely on missing content and has to leave the message out because it was revoked, also
    // when no keyword is given.
    for (MsgClient* viewer : {bob_.get(), alice_.get()}) {
        const auto byKind = search(*viewer, inGroup);
        EXPECT_EQ(byKind.totalCount, 0);
        EXPECT_TRUE(textsOf(byKind).isEmpty()) << textsOf(byKind).join(u',').toStdString();
    }
}

}  // namespace velora::test
