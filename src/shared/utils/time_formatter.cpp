/*
 * Turns epoch seconds into Chinese texts that get more detailed in date the further back they lie.
 * The conversation and message formats work out where today and yesterday begin, then test from
 * the newest span to the oldest, so each test relies on the earlier ones having failed. The
 * notification format does not look at the present and writes the full date.
 */
#include "shared/utils/time_formatter.h"

#include "platform/clock/clock.h"

#include <QDateTime>
#include <QTimeZone>

namespace velora {

namespace {
constexpr qint64 kDay = 86'400;

struct DayEdges {
    QDateTime now;
    qint64 todayStart;
    qint64 yesterdayStart;
};

// The system's zone, read once: local time through the C library reads the
// zone file again on every conversion, which a list of thousands of rows
// pays for each of its time texts.
const QTimeZone& localZone() {
    // A change of the system's zone during the run is not picked up here.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

QDateTime localFromMs(qint64 msecs) {
    // Without a valid zone object Qt's own local time is used. local() and startOfDay() make the
    // same choice, so times and day edges agree.
    return localZone().isValid() ? QDateTime::fromMSecsSinceEpoch(msecs, localZone())
                                 : QDateTime::fromMSecsSinceEpoch(msecs);
}

QDateTime local(qint64 seconds) {
    return localZone().isValid() ? QDateTime::fromSecsSinceEpoch(seconds, localZone())
                                 : QDateTime::fromSecsSinceEpoch(seconds);
}

qint64 startOfDay(const QDateTime& t) {
    return (localZone().isValid() ? t.date().startOfDay(localZone()) : t.date().startOfDay()).toSecsSinceEpoch();
}

DayEdges edges() {
    const QDateTime now = localFromMs(Clock::instance().nowMs());
    const qint64 today = startOfDay(now);
    return {now, today, today - kDay};
}

QString hhmm(const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); }
}  // namespace

QString TimeFormatter::formatConversationTime(qint64 seconds) {
    static const char* const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const DayEdges e = edges();
    const QDateTime t = local(seconds);
    // There is no upper bound, so a time ahead of the clock also shows as hour and minute.
    if (seconds >= e.todayStart) return hhmm(t);
    if (seconds >= e.yesterdayStart) return QStringLiteral("昨天");
    // The bound is exclusive: on a Monday, last Monday at 00:01 still shows as 周一, but its
    // midnight falls through to the date. dayOfWeek() runs from 1 for Monday to 7, hence the minus
    // 1.
    if (seconds > e.todayStart - 7 * kDay) return QString::fromUtf8(weekdays[t.date().dayOfWeek() - 1]);
    if (t.date().year() == e.now.date().year()) return t.toString(QStringLiteral("M月d日"));
    return t.toString(QStringLiteral("yyyy年M月d日"));
}

QString TimeFormatter::formatMessageTime(qint64 seconds) {
    const DayEdges e = edges();
    const QDateTime t = local(seconds);
    if (seconds >= e.todayStart) return hhmm(t);
    if (seconds >= e.yesterdayStart) return QStringLiteral("昨天 ") + hhmm(t);
    // No weekday step here: a message from before yesterday gets its date at once, with the year
    // only when it differs from the present one.
    if (t.date().year() == e.now.date().year()) return t.toString(QStringLiteral("M月d日 HH:mm"));
    return t.toString(QStringLiteral("yyyy年M月d日 HH:mm"));
}

QString TimeFormatter::formatSystemNotificationTime(qint64 seconds) {
    return local(seconds).toString(QStringLiteral("yyyy年MM月dd日 HH:mm"));
}

}  // namespace velora
