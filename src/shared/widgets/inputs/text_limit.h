#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace velora {

// Text limits count characters as Unicode code points: an emoji outside the
// basic plane is one character, not the two UTF-16 units QLineEdit's
// maxLength would count.
qsizetype codePointCount(const QString& text);
// The first `max` code points of `text` (never splits a surrogate pair).
QString truncateToCodePoints(const QString& text, qsizetype max);
// Holds `edit` to at most `max` code points: its current text is cut now and
// every later change (typing, pasting, setText) is cut the same way.
void limitCodePoints(QLineEdit* edit, qsizetype max);
// The same for a multi-line field.
void limitCodePoints(QPlainTextEdit* edit, qsizetype max);

}  // namespace velora
