#pragma once

#include <QString>

namespace velora {

// The contact list's index letter of a name: the upper-case first Latin letter
// of the pinyin reading of its first word, "#" for anything else. The first
// character is read as a surname, so polyphonic surnames file where a Chinese
// reader looks for them (曾 under Z, not C).
class PinyinIndex {
public:
    static QString indexLetter(const QString& name);
    // How often the shared transliterator was built (at most once per process).
    static int transliteratorCreations();
};

}  // namespace velora
