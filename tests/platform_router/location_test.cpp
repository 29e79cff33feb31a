/*
 * Checks the two directions of location text: buildLocation fills a path pattern and appends a
 * query, percent-encoding the values, and parseLocation splits such text into a path and an
 * ordered list of decoded query pairs.
 */
#include "platform/router/location.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

// The slash in "a/b" becomes %2F, so the value stays one path segment. A space becomes %20 and a
// plus %2B, and other characters go out as their UTF-8 bytes: 中 is E4 B8 AD.
TEST(LocationTest, BuildEncodesPathAndQueryParameters) {
    EXPECT_EQ(buildLocation(QStringLiteral("/user_detail/:userId"), {{QStringLiteral("userId"), QStringLiteral("a/b")}},
                            {{QStringLiteral("from"), QStringLiteral("conversation")},
                             {QStringLiteral("q"), QStringLiteral("x&y=z#1+2 中")}}),
              QStringLiteral("/user_detail/a%2Fb?from=conversation&q=x%26y%3Dz%231%2B2%20%E4%B8%AD"));
    // A missing path parameter leaves an empty segment, which no route matches.
    EXPECT_EQ(buildLocation(QStringLiteral("/common_groups/:userId/:userName"), {{QStringLiteral("userId"), QStringLiteral("u")}}),
              QStringLiteral("/common_groups/u/"));
    EXPECT_EQ(buildLocation(QStringLiteral("/chat")), QStringLiteral("/chat"));
}

TEST(LocationTest, ParseSplitsDecodesAndNormalises) {
    // The trailing slash and the fragment are dropped, and the decoded %26 in the first value does
    // not split it into another parameter.
    const auto parsed = parseLocation(QStringLiteral("/search/messages/?keyword=a%26b&flag&empty=&plus=1+1#frag"));
    EXPECT_EQ(parsed.path, QStringLiteral("/search/messages"));
    ASSERT_EQ(parsed.query.size(), 4);
    EXPECT_EQ(parsed.query[0], qMakePair(QStringLiteral("keyword"), QStringLiteral("a&b")));
    // Qt compares a null and an empty string as equal, so this holds for a value of either kind.
    EXPECT_EQ(parsed.query[1], qMakePair(QStringLiteral("flag"), QString()));
    EXPECT_EQ(parsed.query[2], qMakePair(QStringLiteral("empty"), QString()));
    EXPECT_EQ(parsed.query[3], qMakePair(QStringLiteral("plus"), QStringLiteral("1+1")));  // "+" is not a space
    // A missing leading slash is added, while the root path keeps its only one.
    EXPECT_EQ(parseLocation(QStringLiteral("about")).path, QStringLiteral("/about"));
    EXPECT_EQ(parseLocation(QStringLiteral("/")).path, QStringLiteral("/"));
}

}  // namespace
}  // namespace velora
