# Writes the emoji picker's table from the Unicode emoji test file:
#   cmake -DINPUT=<emoji-test.txt> -DOUTPUT=<file.cpp> -P gen_emoji_table.cmake
# Kept: fully-qualified sequences without a skin-tone modifier, grouped as the
# file groups them; the Component and Flags groups are left out.
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(groups "")
set(entries "")
set(group_index -1)
set(skip_group TRUE)
foreach(line IN LISTS lines)
  if(line MATCHES "^# group: (.*)$")
    set(name "${CMAKE_MATCH_1}")
    if(name STREQUAL "Component" OR name STREQUAL "Flags")
      set(skip_group TRUE)
    else()
      set(skip_group FALSE)
      math(EXPR group_index "${group_index} + 1")
      string(APPEND groups "    u\"${name}\",\n")
    endif()
  elseif(NOT skip_group AND line MATCHES "^([0-9A-F ]+[0-9A-F]) *; fully-qualified")
    string(REPLACE " " ";" points "${CMAKE_MATCH_1}")
    set(literal "")
    set(toned FALSE)
    foreach(point IN LISTS points)
      if(point MATCHES "^1F3F[B-F]$")
        set(toned TRUE)
      endif()
      string(LENGTH "${point}" len)
      math(EXPR pad "8 - ${len}")
      string(REPEAT "0" ${pad} zeros)
      string(APPEND literal "\\U${zeros}${point}")
    endforeach()
    if(NOT toned)
      string(APPEND entries "    {${group_index}, u\"${literal}\"},\n")
    endif()
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from the Unicode emoji test file; do not edit.
#include \"features/chat/presentation/widgets/input_bar/emoji_table.h\"

namespace velora {

namespace {
const char16_t* const kGroups[] = {
${groups}};
const EmojiEntry kEntries[] = {
${entries}};
}  // namespace

std::span<const char16_t* const> emojiGroups() { return kGroups; }
std::span<const EmojiEntry> emojiEntries() { return kEntries; }

}  // namespace velora
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
