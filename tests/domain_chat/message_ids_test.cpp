/*
 * Checks the text forms of chat identifiers: conversation ids built from user or group ids,
 * temporary message ids, and the entries that mention everyone. Two of the sources keep state for
 * the whole process, namely the stored sign-in and the counter behind temporary ids. The tests
 * therefore clear the sign-in when done and compare counters only with each other. A pinned clock
 * makes the time part of a temporary id predictable.
 */
#include "core/storage/user_storage.h"
#include "domain/chat/conversation_id.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/temp_message_id.h"
#include "platform/clock/clock.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace velora;

TEST(ConversationIds, Forms) {
    EXPECT_EQ(c2cConversationId(QStringLiteral("u1")), QStringLiteral("c2c_u1"));
    EXPECT_EQ(groupConversationId(QStringLiteral("12345678")), QStringLiteral("group_12345678"));
    EXPECT_EQ(selfConversationId(QStringLiteral("  me ")), QStringLiteral("c2c_me"));
    EXPECT_EQ(selfConversationId(QStringLiteral("   ")), QString());
    EXPECT_TRUE(isSelfConversation(QStringLiteral("c2c_me"), QStringLiteral("me ")));
    // The bare prefix "c2c_" is what an empty user id would give if simply appended. Without a
    // user there is no self conversation, so it must not match.
    EXPECT_FALSE(isSelfConversation(QStringLiteral("c2c_"), QString()));
}

TEST(ConversationIds, SelfConversationFollowsTheStoredSignIn) {
    // The storage is a single shared instance, so the sign-in saved here would be visible to later
    // tests in this process if it were not removed. The id is stored with spaces around it and
    // must still give c2c_u42.
    UserStorage& storage = UserStorage::instance();
    storage.init();
    ASSERT_TRUE(storage.saveLoginInfo(LoginResponse{QStringLiteral("t"), QStringLiteral(" u42 "), QStringLiteral("s")}));
    EXPECT_EQ(storedSelfConversationId(), QStringLiteral("c2c_u42"));
    ASSERT_TRUE(storage.removeLoginInfo());
    EXPECT_EQ(storedSelfConversationId(), QString());
}

TEST(TempMessageIds, FormsShareOneCounter) {
    // Holds the clock at this millisecond while the ids are made, so the pattern below can spell
    // out the time part exactly.
    ScopedVirtualClock clock(1'700'000'000'123LL);
    const QString plain = nextTempMessageId(TempMessageKind::plain);
    const QString image = nextTempMessageId(TempMessageKind::image);
    const QString file = nextTempMessageId(TempMessageKind::file);
    const QString rich = nextTempMessageId(TempMessageKind::richText);

    // An id is the prefix, an optional kind, the time, a decimal counter and a lower-case hex
    // tail, as in temp_img_1700000000123_7_a3f. The plain kind has no kind part.
    const QRegularExpression form(QStringLiteral("^temp_(img_|file_|rich_)?1700000000123_(\\d+)_[0-9a-f]+$"));
    // A negative value marks the first round, which has nothing to compare with. The starting
    // count is left open because ids issued earlier in the process also advance it.
    qint64 previous = -1;
    for (const QString& id : {plain, image, file, rich}) {
        const auto match = form.match(id);
        ASSERT_TRUE(match.hasMatch()) << id.toStdString();
        const qint64 counter = match.captured(2).toLongLong();
        if (previous >= 0) {
            EXPECT_EQ(counter, previous + 1);
        }
        previous = counter;
        EXPECT_TRUE(isTempMessageId(id));
    }
    EXPECT_TRUE(image.startsWith(QStringLiteral("temp_img_")));
    EXPECT_TRUE(file.startsWith(QStringLiteral("temp_file_")));
    EXPECT_TRUE(rich.startsWith(QStringLiteral("temp_rich_")));
    EXPECT_FALSE(isTempMessageId(QStringLiteral("tem_1")));
    EXPECT_FALSE(isTempMessageId(QStringLiteral("144115_temp_1")));
}

TEST(TempMessageIds, OnlyIdsIssuedHereAreTemporary) {
    // A peer may send under any id; one of the same look is the service's.
    const QString issued = nextTempMessageId(TempMessageKind::image);
    // Cutting at the last underscore removes the hex tail. Adding a digit instead keeps a valid
    // shape, yet that id was not issued, so matching the pattern is not enough to count as
    // temporary.
    const qsizetype cut = issued.lastIndexOf(QLatin1Char('_'));
    for (const QString& lookAlike : QStringList{QStringLiteral("temp_1"), QStringLiteral("temp_img_1700000000123_0"),
                                     issued.left(cut), issued + QLatin1Char('0'), issued.toUpper()})
        EXPECT_FALSE(isTempMessageId(lookAlike)) << lookAlike.toStdString();
    EXPECT_TRUE(isTempMessageId(issued));
}

TEST(MentionAll, Entries) {
    // The word "all" matches in any letter case, but "@all" only in lower case. The long SDK
    // constant is matched with its odd triple "s"; the regular spelling is an ordinary entry.
    // Spaces are not trimmed.
    for (const char* all : {"__kImSDK_MesssageAtALL__", "all", "ALL", "aLl", "@all"}) {
        EXPECT_TRUE(isAtAllEntry(QString::fromUtf8(all))) << all;
    }
    for (const char* notAll : {"@ALL", "__kImSDK_MessageAtALL__", "all ", "", "u1", "@All"}) {
        EXPECT_FALSE(isAtAllEntry(QString::fromUtf8(notAll))) << notAll;
    }
}
