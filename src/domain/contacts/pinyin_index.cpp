/*
 * Finds the letter under which a name is listed. The first word is cut out and its first character
 * looked up in a small surname table; only on a miss does ICU turn the word into Latin letters.
 * The first letter of that result counts if it is A to Z, and everything else ends under "#". The
 * converter is one shared object behind a mutex, so calls from several threads take turns.
 */
#include "domain/contacts/pinyin_index.h"

#include "platform/logging/log_util.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <QHash>

#include <atomic>
#include <memory>
#include <mutex>

namespace velora {

namespace {

const QString kOther = QStringLiteral("#");

// Surnames whose everyday reading differs from the reading as a surname.
const QHash<char32_t, char>& surnameInitials() {
    static const QHash<char32_t, char> table{
        {U'曾', 'Z'}, {U'单', 'S'}, {U'重', 'C'}, {U'仇', 'Q'},
        {U'解', 'X'}, {U'朴', 'P'}, {U'查', 'Z'}, {U'区', 'O'},
    };
    return table;
}

// Counts attempts to build the converter, failed ones included; atomic because
// transliteratorCreations() reads it without the mutex.
std::atomic<int> creations{0};

// One transliterator for the process, built on first use: building it takes
// about 100 ms. Tone marks are stripped so that readings like "ōu" keep their
// letter, and full-width letters fold to their plain forms.
struct Transliterator {
    std::mutex mutex;
    bool built = false;
    std::unique_ptr<icu::Transliterator> impl;

    static Transliterator& instance() {
        static Transliterator t;
        return t;
    }

    QString toLatin(const QString& text) {
        std::lock_guard lock(mutex);
        if (!built) {
            // Set before the attempt, so a failed build is not tried again: impl stays null, and
            // later calls return an empty text that indexLetter() files under "#".
            built = true;
            ++creations;
            UErrorCode status = U_ZERO_ERROR;
            impl.reset(icu::Transliterator::createInstance("Han-Latin; NFKD; [:Nonspacing Mark:] Remove",
                                                           UTRANS_FORWARD, status));
            if (U_FAILURE(status)) {
                Log::e(QStringLiteral("拼音转换器创建失败: ") + QString::fromLatin1(u_errorName(status)));
                impl.reset();
            }
        }
        if (!impl) return QString();
        // QChar and UChar are both 16-bit UTF-16 units, so the text passes without conversion;
        // transliterate() then rewrites s in place.
        icu::UnicodeString s(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        impl->transliterate(s);
        return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
    }
};

QString firstWord(const QString& name) {
    qsizetype start = 0;
    while (start < name.size() && name[start].isSpace()) ++start;
    qsizetype end = start;
    while (end < name.size() && !name[end].isSpace()) ++end;
    return name.mid(start, end - start);
}

}  // namespace

QString PinyinIndex::indexLetter(const QString& name) {
    const QString word = firstWord(name);
    if (word.isEmpty()) return kOther;

    // A character beyond U+FFFF takes two units, which are joined so that the lookup sees the
    // whole character.
    const char32_t first = word.at(0).isHighSurrogate() && word.size() > 1
                               ? QChar::surrogateToUcs4(word.at(0), word.at(1))
                               : char32_t(word.at(0).unicode());
    const auto surname = surnameInitials().constFind(first);
    if (surname != surnameInitials().constEnd()) return QString(QChar(surname.value()));

    const QString latin = Transliterator::instance().toLatin(word);
    if (latin.isEmpty()) return kOther;
    // "李明" becomes "li ming" and gives "L"; "7up" keeps its digit in front and gives "#".
    const QChar c = latin.at(0).toUpper();
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QString(c) : kOther;
}

int PinyinIndex::transliteratorCreations() { return creations; }

}  // namespace velora
