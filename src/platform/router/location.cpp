/*
 * Builds locations from patterns and parameters, and splits them again into path and query.
 * Encoding happens piece by piece before joining and decoding only after splitting, so separators
 * inside a value never act as separators.
 */
#include "platform/router/location.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

namespace velora {

QString encodeComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString decodeComponent(const QString& text) {
    if (!text.contains(QLatin1Char('%'))) return text;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QString buildLocation(const QString& pattern, const QHash<QString, QString>& pathParameters,
                      const QList<QPair<QString, QString>>& query) {
    QStringList segments = pattern.split(QLatin1Char('/'));
    // An id "a/b" for "/user_detail/:userId" gives "/user_detail/a%2Fb", still two segments.
    for (QString& segment : segments)
        if (segment.startsWith(QLatin1Char(':'))) segment = encodeComponent(pathParameters.value(segment.mid(1)));
    QString location = segments.join(QLatin1Char('/'));
    if (query.isEmpty()) return location;
    QStringList pairs;
    for (const auto& [key, value] : query) pairs << encodeComponent(key) + QLatin1Char('=') + encodeComponent(value);
    location += (location.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + pairs.join(QLatin1Char('&'));
    return location;
}

ParsedLocation parseLocation(const QString& location) {
    ParsedLocation out;
    QString rest = location;
    // The fragment goes first, so a "?" inside it does not start a query.
    if (const int hash = rest.indexOf(QLatin1Char('#')); hash >= 0) rest.truncate(hash);
    if (const int mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        out.queryString = rest.mid(mark + 1);
        rest.truncate(mark);
    }
    if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
    while (rest.size() > 1 && rest.endsWith(QLatin1Char('/'))) rest.chop(1);
    out.path = rest;
    for (const QString& item : out.queryString.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "k=a=b" gives "a=b", and a bare "k" gets an empty
        // value. Empty items are skipped: "x=1&&y" yields two pairs.
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        out.query.append({decodeComponent(key), decodeComponent(value)});
    }
    return out;
}

}  // namespace velora
