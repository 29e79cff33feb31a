#include "shared/widgets/inputs/text_limit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QStringView>

namespace velora {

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
        if (count == max) return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return text;
}

void limitCodePoints(QLineEdit* edit, qsizetype max) {
    const auto enforce = [edit, max](const QString& text) {
        if (codePointCount(text) <= max) return;
        const int cursor = edit->cursorPosition();
        const QString cut = truncateToCodePoints(text, max);
        edit->setText(cut);
        edit->setCursorPosition(std::min<int>(cursor, int(cut.size())));
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, enforce);
    enforce(edit->text());
}

}  // namespace velora

namespace velora {

void limitCodePoints(QPlainTextEdit* edit, qsizetype max) {
    const auto enforce = [edit, max] {
        const QString text = edit->toPlainText();
        if (codePointCount(text) <= max) return;
        const int position = edit->textCursor().position();
        const QString cut = truncateToCodePoints(text, max);
        edit->setPlainText(cut);  // changes again, within the limit now
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(std::min<int>(position, int(cut.size())));
        edit->setTextCursor(cursor);
    };
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, enforce);
    enforce();
}

}  // namespace velora
