#include "shared/utils/time_formatter.h"

#include "platform/clock/clock.h"

#include <QDateTime>

namespace velora {

namespace {
constexpr qint64 kDay = 86'400;

struct DayEdges {
    QDateTime now;
    qint64 todayStart;
    qint64 yesterdayStart;
};

DayEdges edges() {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
    const qint64 today = now.date().startOfDay().toSecsSinceEpoch();
    return {now, today, today - kDay};
}

QString hhmm(const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); }
}  // namespace

QString TimeFormatter::formatConversationTime(qint64 seconds) {
    static const char* const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const DayEdges e = edges();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    if (seconds >= e.todayStart) return hhmm(t);
    if (seconds >= e.yesterdayStart) return QStringLiteral("昨天");
    if (seconds > e.todayStart - 7 * kDay) return QString::fromUtf8(weekdays[t.date().dayOfWeek() - 1]);
    if (t.date().year() == e.now.date().year()) return t.toString(QStringLiteral("M月d日"));
    return t.toString(QStringLiteral("yyyy年M月d日"));
}

QString TimeFormatter::formatMessageTime(qint64 seconds) {
    const DayEdges e = edges();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    if (seconds >= e.todayStart) return hhmm(t);
    if (seconds >= e.yesterdayStart) return QStringLiteral("昨天 ") + hhmm(t);
    if (t.date().year() == e.now.date().year()) return t.toString(QStringLiteral("M月d日 HH:mm"));
    return t.toString(QStringLiteral("yyyy年M月d日 HH:mm"));
}

QString TimeFormatter::formatSystemNotificationTime(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy年MM月dd日 HH:mm"));
}

}  // namespace velora
