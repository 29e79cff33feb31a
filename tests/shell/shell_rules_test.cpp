// The shell's location and width rules.
#include "app/shell/desktop_shell_rules.h"

#include <gtest/gtest.h>

namespace velora::shell_rules {
namespace {

// The origin a page was opened from, as the rules take it: absent, the conversation side, or some
// other value. An origin other than "conversation" has to give the same answers as no origin at
// all.
const std::optional<QString> none;
const std::optional<QString> fromConversation = QStringLiteral("conversation");
const std::optional<QString> fromElsewhere = QStringLiteral("group");

// The column takes a quarter of the row, held between 180 and 320: 400 / 4 = 100 is raised to 180,
// 1000 / 4 = 250 stays, and 2000 / 4 = 500 is cut to 320.
TEST(ShellRulesTest, ListColumnIsAQuarterWithinItsLimitsAndHidesAtTheMinimumWidth) {
    EXPECT_EQ(listColumnWidth(400), 180);
    EXPECT_EQ(listColumnWidth(1000), 250);
    EXPECT_EQ(listColumnWidth(2000), 320);
    // Larger text widens the column, within 40 % of the row.
    EXPECT_EQ(listColumnWidth(1000, 1.0), 250);
    // 250 × 1.3 = 325 passes the 320 that holds at normal text size, so that limit must not be
    // applied unscaled to larger text.
    EXPECT_EQ(listColumnWidth(1000, 1.3), 325);
    // 250 × 2 = 500 is cut to 400, which is 40 % of 1000.
    EXPECT_EQ(listColumnWidth(1000, 2.0), 400);
    // 100 × 1.5 = 150 is too narrow, and 40 % of 400 is only 160, so the 180 minimum has to win
    // over the 40 % limit.
    EXPECT_EQ(listColumnWidth(400, 1.5), 180);
    // At the minimum window width (700 on a 1920 screen) hidden; one wider shown.
    EXPECT_FALSE(isListColumnShown(700, 700));
    EXPECT_TRUE(isListColumnShown(701, 700));
    EXPECT_TRUE(isListColumnShown(1400, 700));
    // On a small screen the minimum is smaller and so is the threshold.
    EXPECT_FALSE(isListColumnShown(400, 400));
    EXPECT_TRUE(isListColumnShown(401, 400));
}

TEST(ShellRulesTest, ActiveTabsAndListColumnFollowThePath) {
    struct Case {
        const char* path;
        std::optional<QString> from;
        bool conversation;
        bool contacts;
        // Set in every row, because listColumnFor answers a tab even where neither is active:
        // /profile expects both flags false and still the conversation list.
        DesktopTabType list;
    };
    const auto conv = DesktopTabType::conversation;
    const auto cont = DesktopTabType::contacts;
    // The /user_detail/u1 rows differ only in their origin, which alone moves the page between the
    // tabs. /contacts_extra begins with the text of /contacts but must not light its tab, so a
    // bare prefix comparison would fail here.
    const std::vector<Case> cases{
        {"/conversation", none, true, false, conv},
        {"/chat", none, true, false, conv},
        {"/chat_history/c2c_a", none, true, false, conv},
        {"/system_notifications", none, true, false, conv},
        {"/qr_scan", none, true, false, conv},
        {"/user_detail/u1", fromConversation, true, false, conv},
        {"/user_detail/u1", none, false, true, cont},
        {"/user_detail/u1", fromElsewhere, false, true, cont},
        {"/contacts", none, false, true, cont},
        {"/groups", none, false, true, cont},
        {"/friend_requests/detail", none, false, true, cont},
        {"/add_friend", none, false, true, cont},
        {"/group_detail/g1", none, false, true, cont},
        {"/select_members", none, false, true, cont},
        {"/group_manage/g1", none, false, true, cont},
        {"/common_groups/u1/name", none, false, true, cont},
        {"/profile", none, false, false, conv},
        {"/settings", none, false, false, conv},
        {"/contacts_extra", none, false, false, conv},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(isConversationTabActive(path, c.from), c.conversation) << c.path;
        EXPECT_EQ(isContactsTabActive(path, c.from), c.contacts) << c.path;
        EXPECT_EQ(listColumnFor(path, c.from), c.list) << c.path;
    }
}

TEST(ShellRulesTest, EscapeRulesByPath) {
    EXPECT_FALSE(escapeClearsOpenConversation(QStringLiteral("/conversation")));
    EXPECT_FALSE(escapeClearsOpenConversation(QStringLiteral("/chat")));
    EXPECT_TRUE(escapeClearsOpenConversation(QStringLiteral("/contacts")));
    // With no stack given, the path alone decides; the same page over a chat expects false below.
    EXPECT_TRUE(escapeClearsOpenConversation(QStringLiteral("/user_detail/u1")));
    // A chat on the stack under the page stays open: Escape goes back to it.
    const struct {
        const char* path;
        // Locations may carry a query: /chat?conversationID=c2c_u1 counts as a chat, while
        // /conversation and /chat_log do not.
        QStringList stack;
        bool clears;
    } stacked[] = {
        {"/contacts", {QStringLiteral("/contacts")}, true},
        {"/system_notifications", {QStringLiteral("/conversation"), QStringLiteral("/system_notifications")}, true},
        {"/user_detail/u1",
         {QStringLiteral("/conversation"), QStringLiteral("/chat?conversationID=c2c_u1"),
          QStringLiteral("/user_detail/u1?from=conversation")},
         false},
        {"/user_detail/u1",
         {QStringLiteral("/contacts"), QStringLiteral("/user_detail/u1"), QStringLiteral("/chat_log")},
         true},
    };
    for (const auto& c : stacked)
        EXPECT_EQ(escapeClearsOpenConversation(QString::fromLatin1(c.path), c.stack), c.clears)
            << c.path << " over " << c.stack.join(u' ').toStdString();
    // Escape leaves a chat, a detail page or the notifications, but has nothing to pop on
    // /contacts and /groups.
    EXPECT_TRUE(escapePopsShellPage(QStringLiteral("/chat")));
    EXPECT_TRUE(escapePopsShellPage(QStringLiteral("/user_detail/u1")));
    EXPECT_TRUE(escapePopsShellPage(QStringLiteral("/system_notifications")));
    EXPECT_FALSE(escapePopsShellPage(QStringLiteral("/contacts")));
    EXPECT_FALSE(escapePopsShellPage(QStringLiteral("/groups")));
    EXPECT_EQ(placeholderFor(QStringLiteral("/conversation")), DesktopTabType::conversation);
    EXPECT_EQ(placeholderFor(QStringLiteral("/contacts")), DesktopTabType::contacts);
    // An open chat has no placeholder, so the answer is empty and not a default tab.
    EXPECT_EQ(placeholderFor(QStringLiteral("/chat")), std::nullopt);
}

}  // namespace
}  // namespace velora::shell_rules
