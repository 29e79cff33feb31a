#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace velora {

// Text limits count characters as Unicode code points: an emoji outside the
// basic plane is one character, not the two UTF-16 units QLineEdit's
// maxLength would count, and no limit ever keeps half of one.
qsizetype codePointCount(const QString& text);
// The first `max` code points of `text` (never splits a surrogate pair).
QString truncateToCodePoints(const QString& text, qsizetype max);

// What an edit from `before` to `after` keeps under a limit of `max` code
// points: the text on both sides of the change stays and, of what the change
// put between them, the whole characters that fit; `cursor` is where the kept
// part ends. `changeEnd`, when known (the field's cursor after the edit), is
// where the change ends in `after`. An `after` within the limit is kept whole
// (cursor at its end). When the text around the change is itself over the
// limit, `after` is cut to its first `max` code points.
struct FittedText {
    QString text;
    qsizetype cursor = 0;
};
FittedText fitToCodePoints(const QString& before, const QString& after, qsizetype max, qsizetype changeEnd = -1);

// Holds `edit` to at most `max` code points, in place of setMaxLength: its
// current text is cut now, and every later change (typing, pasting, setText)
// keeps what fits of what it brings, as maxLength does; the field tells its
// listeners of the kept text only. A validator the field already has still
// applies; call this after setting it.
void limitCodePoints(QLineEdit* edit, qsizetype max);
// The same for a multi-line field.
void limitCodePoints(QPlainTextEdit* edit, qsizetype max);

}  // namespace velora
