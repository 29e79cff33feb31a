/*
 * Checks the two searches, within one conversation and across all of them, first over messages
 * really sent and then over a staged service answer. The two calls count differently: totalCount
 * is the number of messages in the first and the number of conversations in the second. The staged
 * answer contains a revoked message and counts it, so the right figures can only come from
 * filtering on the client's side.
 */
#include "im_fixture.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/op_table.h"
#include "im/im_managers/search_manager.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "test_util.h"

#include <QJsonArray>

namespace velora::test {
namespace {

using SearchLocalTest = ImFixture;

TEST_F(SearchLocalTest, SearchesOneConversationAndAll) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("Lunch at noon?"));
    sendText(*alice_, QStringLiteral("bob"), QStringLiteral("lunch sounds good"));
    sendText(*alice_, QStringLiteral("carol"), QStringLiteral("no LUNCH today"));
    sendText(*alice_, QStringLiteral("carol"), QStringLiteral("unrelated"));

    // Case is ignored, and both directions count: one hit was written by bob, the other by alice.
    const auto inBob = run(SearchManager::searchConversationMessages(QStringLiteral("c2c_bob"), {"lunch"}, 0, 20));
    ASSERT_TRUE(inBob.has_value());
    EXPECT_EQ(inBob->totalCount, 2);

    const auto all = run(SearchManager::searchAllMessages({"lunch"}, 0));
    ASSERT_TRUE(all.has_value());
    // Three messages match, but they lie in only two conversations, bob's and carol's.
    EXPECT_EQ(all->totalCount, 2);  // conversations with hits
}

// A service that still answers a revoked message (as one that keeps it for
// its sender would): no search shows it, and the counts leave it out.
TEST_F(SearchLocalTest, RevokedMessagesLeaveEveryAnswer) {
    // Builds the JSON of one text message, in which only the ID, the status and the words vary.
    const auto text = [](const QString& id, int status, const QString& words) {
        return QJsonObject{{QStringLiteral("msgID"), id},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                           {QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), words}}}};
    };
    const QJsonObject revoked = text(QStringLiteral("r1"), SDK_MSG_STATUS_LOCAL_REVOKED, QStringLiteral("lunch secret"));
    const QJsonObject kept = text(QStringLiteral("k1"), SDK_MSG_STATUS_SEND_SUCC, QStringLiteral("lunch at one"));
    const auto item = [](const QString& conversation, const QJsonArray& messages) {
        return QJsonObject{{QStringLiteral("conversationID"), conversation},
                           {QStringLiteral("messageCount"), int(messages.size())},
                           {QStringLiteral("messageList"), messages}};
    };
    // Takes the place of the real search for the rest of the test. It captures the locals above by
    // reference, so it may only be called while this test is running.
    core_->ops().add(QStringLiteral("message.search"), [&](devserver::OpContext&, const QJsonObject& args) {
        const bool one = args.contains(QStringLiteral("conversationID"));
        // A request that names a conversation gets both messages in one item. A search over all
        // gets one item for each conversation, and bob's holds nothing but the revoked message.
        const QJsonArray items =
            one ? QJsonArray{item(QStringLiteral("c2c_bob"), {revoked, kept})}
                : QJsonArray{item(QStringLiteral("c2c_bob"), {revoked}), item(QStringLiteral("c2c_carol"), {kept})};
        // The total of 2 still includes the revoked message in both answers.
        return devserver::OpResult::ok(QJsonObject{{QStringLiteral("totalCount"), 2},
                                                   {QStringLiteral("messageSearchResultItems"), items}});
    });

    const auto all = run(SearchManager::searchAllMessages({"lunch"}, 0));
    ASSERT_TRUE(all.has_value());
    // Bob's item is left with no messages and disappears as a whole, so the total drops from 2 to
    // 1.
    EXPECT_EQ(all->totalCount, 1);
    ASSERT_EQ(all->messageSearchResultItems.size(), 1);
    EXPECT_EQ(all->messageSearchResultItems.first().conversationID, QStringLiteral("c2c_carol"));

    const auto inBob = run(SearchManager::searchConversationMessages(QStringLiteral("c2c_bob"), {"lunch"}, 0, 20));
    ASSERT_TRUE(inBob.has_value());
    // Here the item stays, because one message is left in it, and both the total and the item's
    // own messageCount go from 2 to 1.
    EXPECT_EQ(inBob->totalCount, 1);
    ASSERT_EQ(inBob->messageSearchResultItems.size(), 1);
    EXPECT_EQ(inBob->messageSearchResultItems.first().messageCount, 1);
    ASSERT_EQ(inBob->messageSearchResultItems.first().messageList.size(), 1);
    EXPECT_EQ(inBob->messageSearchResultItems.first().messageList.first().msgID, QStringLiteral("k1"));
}

}  // namespace
}  // namespace velora::test
