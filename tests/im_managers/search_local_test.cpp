#include "im_fixture.h"

#include "im/im_managers/search_manager.h"
#include "test_util.h"

namespace velora::test {
namespace {

using SearchLocalTest = ImFixture;

TEST_F(SearchLocalTest, SearchesOneConversationAndAll) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("Lunch at noon?"));
    sendText(*alice_, QStringLiteral("bob"), QStringLiteral("lunch sounds good"));
    sendText(*alice_, QStringLiteral("carol"), QStringLiteral("no LUNCH today"));
    sendText(*alice_, QStringLiteral("carol"), QStringLiteral("unrelated"));

    const auto inBob = run(SearchManager::searchConversationMessages(QStringLiteral("c2c_bob"), {"lunch"}, 0, 20));
    ASSERT_TRUE(inBob.has_value());
    EXPECT_EQ(inBob->totalCount, 2);

    const auto all = run(SearchManager::searchAllMessages({"lunch"}, 0));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->totalCount, 2);  // conversations with hits
}

}  // namespace
}  // namespace velora::test
