/*
 * Turns a badge call into a checked whole number and hands it to the callback given at
 * registration. The checks run before anything is queued, so a refused call leaves the badge as it
 * was.
 */
#include "host/badge_channel.h"

#include "platform/windows/engine.h"

#include <QJsonObject>
#include <QTimer>

#include <cmath>

namespace velora {

MethodReply BadgeChannel::handle(const MethodCall& call, const SetBadge& setBadge) {
    if (call.method != QLatin1String("setBadgeCount")) return MethodReply::notImplemented();
    const QJsonObject args = call.arguments.toObject();
    if (!call.arguments.isObject() || !args.contains(QLatin1String("count")))
        return MethodReply::failure(QStringLiteral("INVALID_ARGS"), QStringLiteral("Missing count"));
    const QJsonValue count = args.value(QLatin1String("count"));
    if (!count.isDouble() || !std::isfinite(count.toDouble()))
        return MethodReply::failure(QStringLiteral("INVALID_ARGS"), QStringLiteral("Invalid count"));
    const double value = std::trunc(count.toDouble());
    // Converting a double outside qint64's range is undefined, so far values are settled first:
    // 1e19 becomes the maximum, -1e19 becomes 0, and 3.9, already cut to 3, converts directly.
    const qint64 n = value > 9.0e18 ? std::numeric_limits<qint64>::max() : value < -9.0e18 ? 0 : qint64(value);
    if (setBadge) {
        // Applied after the answer, as the badge is queued on the main loop.
        SetBadge apply = setBadge;
        // Captures a copy, since the `setBadge` reference may be gone by then.
        QTimer::singleShot(0, [apply, n] { apply(n > 0 ? n : 0); });
    }
    return MethodReply::success(true);
}

void BadgeChannel::registerOn(Engine& engine, SetBadge setBadge) {
    engine.setChannelHandler(QString::fromLatin1(kName), [setBadge](MethodCall call) {
        return replyNow(handle(call, setBadge));
    });
}

}  // namespace velora
