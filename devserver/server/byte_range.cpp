/*
 * Turns a Range header and a body size into inclusive first and last offsets, or into the verdict
 * that the whole body or none of it applies.
 */
#include "devserver/server/byte_range.h"

#include <QRegularExpression>

#include <algorithm>

namespace velora::devserver {

RangeAnswer resolveRange(const QByteArray& rangeHeader, qint64 size) {
    // At most 18 digits are taken, so toLongLong() cannot overflow; a longer number fails to match
    // and the header is ignored.
    static const QRegularExpression spec(QStringLiteral("^bytes=\\s*([0-9]{0,18})-([0-9]{0,18})\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = spec.match(QString::fromLatin1(rangeHeader.trimmed()));
    if (!m.hasMatch()) return {};
    const QString a = m.captured(1);
    const QString b = m.captured(2);
    if (a.isEmpty() && b.isEmpty()) return {};

    if (a.isEmpty()) {  // the last n bytes
        const qint64 n = b.toLongLong();
        if (n == 0 || size == 0) return {RangeAnswer::Kind::Unsatisfiable};
        // For a size of 1000, bytes=-200 gives 800 to 999, and bytes=-5000 gives 0 to 999.
        return {RangeAnswer::Kind::Partial, size - std::min(n, size), size - 1};
    }
    const qint64 first = a.toLongLong();
    if (!b.isEmpty() && b.toLongLong() < first) return {};
    if (first >= size) return {RangeAnswer::Kind::Unsatisfiable};
    // An end past the body is cut back: 900-5000 of 1000 bytes gives 900 to 999.
    const qint64 last = b.isEmpty() ? size - 1 : std::min(b.toLongLong(), size - 1);
    return {RangeAnswer::Kind::Partial, first, last};
}

}  // namespace velora::devserver
