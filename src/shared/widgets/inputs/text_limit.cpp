/*
 * Holds line edits and plain text edits to a number of code points. Both limitCodePoints()
 * overloads cut the present text, then remember the last text that fitted and hand it to
 * fitToCodePoints() with an overlong change and the cursor. The line edit does so in a validator,
 * before it takes the text, the plain text edit afterwards, in a textChanged handler. Positions
 * are UTF-16 units, limits code points.
 */
#include "shared/widgets/inputs/text_limit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QValidator>

#include <algorithm>
#include <memory>

namespace velora {

namespace {

bool pairAt(const QString& text, qsizetype i) {
    return i > 0 && i < text.size() && text.at(i - 1).isHighSurrogate() && text.at(i).isLowSurrogate();
}

// The limit as the field's validator: a change over the limit is fitted
// before the field takes it, so the field changes (and says so) only once.
// The validator the field had before runs first.
class CodePointValidator : public QValidator {
public:
    CodePointValidator(QLineEdit* edit, qsizetype max)
        : QValidator(edit), inner_(edit->validator()), max_(max), previous_(edit->text()) {}

    State validate(QString& input, int& pos) const override {
        const State state = inner_ ? inner_->validate(input, pos) : Acceptable;
        if (state == Invalid) return Invalid;
        // Text within the limit skips the fitting, which would answer it with the cursor at its
        // end.
        if (codePointCount(input) > max_) {
            const FittedText fitted = fitToCodePoints(previous_, input, max_, pos);
            input = fitted.text;
            pos = int(fitted.cursor);
        }
        previous_ = input;
        return state;
    }

    void fixup(QString& input) const override {
        if (inner_) inner_->fixup(input);
    }

private:
    QPointer<const QValidator> inner_;
    qsizetype max_;
    mutable QString previous_;
};

}  // namespace

qsizetype codePointCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    return count;
}

QString truncateToCodePoints(const QString& text, qsizetype max) {
    if (max <= 0) return QString();
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // With a letter, an emoji and a letter under a max of 2, this stops at i = 3, after both
        // units of the emoji.
        if (count == max) return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return text;
}

// From "abc" to "abXYc" with max 4 and changeEnd 4, the head is "ab" and the tail "c"; that leaves
// room for 1, so "abXc" is kept with the cursor at 3.
FittedText fitToCodePoints(const QString& before, const QString& after, qsizetype max, qsizetype changeEnd) {
    if (codePointCount(after) <= max) return {after, after.size()};
    // The change lies between the longest common start and end of the two
    // texts (on each side of its end, when known), each ending on a
    // character boundary of `after`.
    const qsizetype changeAt = changeEnd >= 0 && changeEnd <= after.size() ? changeEnd : -1;
    // When "a" is typed at the front of a full "aa", the match from the start could run to 2;
    // stopping at the change's end leaves the cursor at 1.
    const qsizetype headRoom = changeAt >= 0 ? changeAt : after.size();
    qsizetype head = 0;
    while (head < before.size() && head < headRoom && before.at(head) == after.at(head)) ++head;
    // Two emoji can share their first unit, so the match may end inside a pair.
    if (pairAt(after, head)) --head;
    const qsizetype tailRoom = changeAt >= 0 ? after.size() - changeAt : after.size();
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head && tail < tailRoom &&
           before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    if (tail > 0 && pairAt(after, after.size() - tail)) --tail;
    const QString start = after.left(head);
    const QString end = after.right(tail);
    const qsizetype room = max - codePointCount(start) - codePointCount(end);
    if (room < 0) {
        const QString cut = truncateToCodePoints(after, max);
        return {cut, cut.size()};
    }
    const QString kept = truncateToCodePoints(after.mid(head, after.size() - head - tail), room);
    return {start + kept + end, head + kept.size()};
}

void limitCodePoints(QLineEdit* edit, qsizetype max) {
    if (codePointCount(edit->text()) > max) edit->setText(truncateToCodePoints(edit->text(), max));
    // The validator reads the field's text and its former validator while it is built, so the cut
    // comes first. The field owns it as its parent.
    edit->setValidator(new CodePointValidator(edit, max));
}

void limitCodePoints(QPlainTextEdit* edit, qsizetype max) {
    if (codePointCount(edit->toPlainText()) > max) edit->setPlainText(truncateToCodePoints(edit->toPlainText(), max));
    auto previous = std::make_shared<QString>(edit->toPlainText());
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, max, previous] {
        const QString text = edit->toPlainText();
        if (codePointCount(text) <= max) {
            *previous = text;
            return;
        }
        const FittedText fitted = fitToCodePoints(*previous, text, max, edit->textCursor().position());
        *previous = fitted.text;
        {
            // Without this, setPlainText() would run this handler again before the cursor is back
            // in place. The emit below does run it again, but by then the text fits and it returns
            // early.
            const QSignalBlocker quiet(edit);
            edit->setPlainText(fitted.text);
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(int(fitted.cursor));
            edit->setTextCursor(cursor);
        }
        // Listeners read the text that was kept.
        Q_EMIT edit->textChanged();
    });
}

}  // namespace velora
