#pragma once

#include <QString>

namespace velora {

// Cuts of UTF-16 text that never split a surrogate pair. Positions and
// lengths count UTF-16 units.

// `pos` moved back to the start of the pair it falls inside; unchanged
// when it already lies on a code-point boundary.
qsizetype cutBefore(const QString& text, qsizetype pos);
// `pos` moved forward past the end of the pair it falls inside.
qsizetype cutAfter(const QString& text, qsizetype pos);

// The text whole when it has at most `maxUnits` units; else its first
// `maxUnits` units, moved back to a code-point boundary, followed by
// `suffix`. A lone surrogate left in the result (one the text already had)
// becomes U+FFFD, so what goes out is valid UTF-16.
QString truncateUnits(const QString& text, qsizetype maxUnits, const QString& suffix = QStringLiteral("..."));

// The text with every unpaired surrogate replaced by U+FFFD.
QString replaceLoneSurrogates(const QString& text);

// The text on one line: each line break (CR LF, CR, LF, vertical tab, form
// feed, U+0085, U+2028, U+2029) becomes one space.
QString singleLine(const QString& text);

}  // namespace velora
