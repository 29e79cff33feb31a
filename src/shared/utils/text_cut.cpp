/*
 * Cuts and cleans UTF-16 text without leaving half a character behind. Both cut functions share
 * one test for a position inside a surrogate pair and differ only in the direction they step.
 * truncateUnits combines the backward cut with replaceLoneSurrogates.
 */
#include "shared/utils/text_cut.h"

namespace velora {

namespace {

bool splitsPair(const QString& text, qsizetype pos) {
    // Both ends of the text are boundaries; testing them first also keeps the two at() calls in
    // range.
    return pos > 0 && pos < text.size() && text.at(pos).isLowSurrogate() && text.at(pos - 1).isHighSurrogate();
}

}  // namespace

qsizetype cutBefore(const QString& text, qsizetype pos) { return splitsPair(text, pos) ? pos - 1 : pos; }

qsizetype cutAfter(const QString& text, qsizetype pos) { return splitsPair(text, pos) ? pos + 1 : pos; }

QString replaceLoneSurrogates(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            // Steps over the low half as well, or the next round would take it for a lone one and
            // replace it.
            ++i;
            continue;
        }
        if (c.isSurrogate()) out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString truncateUnits(const QString& text, qsizetype maxUnits, const QString& suffix) {
    if (text.size() <= maxUnits) return replaceLoneSurrogates(text);
    // The suffix comes on top of the limit: ten plain letters cut at 8 give 11 units with "...".
    return replaceLoneSurrogates(text.left(cutBefore(text, maxUnits))) + suffix;
}

QString singleLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x0085 ||
                               c == 0x2028 || c == 0x2029;
        if (!lineBreak) {
            out.append(text.at(i));
            continue;
        }
        // Swallows the LF of a CR LF so the pair gives one space; LF followed by CR still gives
        // two.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        out.append(QLatin1Char(' '));
    }
    return out;
}

}  // namespace velora
