/*
 * Checks the texts given for a moment in time as seen from a fixed "now". Each table row sets a
 * virtual clock to its own now, converts its time with the same local-time parser, and compares
 * the conversation and message texts with those expected. A separate test covers the system
 * notification form.
 */
#include "platform/clock/clock.h"
#include "shared/utils/time_formatter.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace velora;

namespace {
qint64 at(const char* local) {
    return QDateTime::fromString(QString::fromLatin1(local), QStringLiteral("yyyy-MM-dd HH:mm:ss")).toSecsSinceEpoch();
}

struct Row {
    const char* now;
    const char* time;
    // The weekday is used only for times after midnight seven days before today: from 03-18, one
    // second past 03-11 00:00:00 gives 周三, midnight itself gives 3月11日.
    const char* conversation;
    // Has no weekday form, and names the year once it differs from now's: 2025-12-29 seen from
    // 2026-01-02 is 周一 above but 2025年12月29日 08:00 here.
    const char* message;
};

// Wednesday 2026-03-18 15:30 and Friday 2026-01-02 10:00, local time (TZ fixed by the test main).
const Row kRows[] = {
    {"2026-03-18 15:30:00", "2026-03-18 00:00:00", "00:00", "00:00"},
    {"2026-03-18 15:30:00", "2026-03-18 14:05:09", "14:05", "14:05"},
    {"2026-03-18 15:30:00", "2026-03-19 10:00:00", "10:00", "10:00"},  // later than now counts as today
    {"2026-03-18 15:30:00", "2026-03-17 00:00:00", "昨天", "昨天 00:00"},
    {"2026-03-18 15:30:00", "2026-03-17 08:05:00", "昨天", "昨天 08:05"},
    {"2026-03-18 15:30:00", "2026-03-16 23:59:59", "周一", "3月16日 23:59"},
    {"2026-03-18 15:30:00", "2026-03-12 09:00:00", "周四", "3月12日 09:00"},
    {"2026-03-18 15:30:00", "2026-03-11 00:00:01", "周三", "3月11日 00:00"},  // seven days back, after midnight
    {"2026-03-18 15:30:00", "2026-03-11 00:00:00", "3月11日", "3月11日 00:00"},
    {"2026-03-18 15:30:00", "2026-01-05 10:00:00", "1月5日", "1月5日 10:00"},
    {"2026-03-18 15:30:00", "2025-12-31 23:00:00", "2025年12月31日", "2025年12月31日 23:00"},
    {"2026-01-02 10:00:00", "2026-01-01 09:00:00", "昨天", "昨天 09:00"},
    {"2026-01-02 10:00:00", "2025-12-29 08:00:00", "周一", "2025年12月29日 08:00"},  // weekday across the year edge
    {"2026-01-02 10:00:00", "2025-12-25 08:00:00", "2025年12月25日", "2025年12月25日 08:00"},
};
}  // namespace

TEST(TimeFormatter, ConversationAndMessageTexts) {
    for (const Row& r : kRows) {
        // The clock takes milliseconds while at() gives seconds, hence the factor.
        ScopedVirtualClock clock(at(r.now) * 1000);
        const qint64 t = at(r.time);
        EXPECT_EQ(TimeFormatter::formatConversationTime(t), QString::fromUtf8(r.conversation)) << r.now << " / " << r.time;
        EXPECT_EQ(TimeFormatter::formatMessageTime(t), QString::fromUtf8(r.message)) << r.now << " / " << r.time;
    }
}

TEST(TimeFormatter, SystemNotificationTimeAlwaysPadsDigits) {
    ScopedVirtualClock clock(at("2026-03-18 15:30:00") * 1000);
    // Month and day take two digits (3 becomes 03), and the year stays even within the current
    // one.
    EXPECT_EQ(TimeFormatter::formatSystemNotificationTime(at("2026-03-05 07:09:00")), QStringLiteral("2026年03月05日 07:09"));
    EXPECT_EQ(TimeFormatter::formatSystemNotificationTime(at("2026-03-18 15:00:00")), QStringLiteral("2026年03月18日 15:00"));
}
