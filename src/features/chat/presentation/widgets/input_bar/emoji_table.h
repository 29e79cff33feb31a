#pragma once

#include <span>

namespace velora {

// The emoji of the picker, in the Unicode order, with the index of their group.
struct EmojiEntry {
    int group;
    const char16_t* text;
};

std::span<const char16_t* const> emojiGroups();
std::span<const EmojiEntry> emojiEntries();

}  // namespace velora
