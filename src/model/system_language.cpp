#include "model/system_language.h"

#include <array>
#include <utility>

namespace ta {
namespace {

// A LANGID's primary language is its low ten bits (PRIMARYLANGID); the numbers are Windows'
// own (LANG_* in winnt.h), listed beside each language's index in `langs`.
constexpr std::array<std::pair<uint16_t, size_t>, 9> kPrimaryLanguages{{
    {0x09, 0},  // LANG_ENGLISH
    {0x1f, 1},  // LANG_TURKISH
    {0x07, 2},  // LANG_GERMAN
    {0x0c, 3},  // LANG_FRENCH
    {0x3f, 4},  // LANG_KAZAK
    {0x3e, 5},  // LANG_MALAY
    {0x0a, 6},  // LANG_SPANISH
    {0x04, 7},  // LANG_CHINESE: the program's Chinese is Simplified; a reader of Traditional
                // Chinese reads it more easily than English
    {0x19, 8},  // LANG_RUSSIAN
}};

}  // namespace

size_t langIndexForLanguageID(uint16_t languageID) {
  const uint16_t primary = languageID & 0x3ff;
  for (const auto& [id, index] : kPrimaryLanguages)
    if (id == primary) return index;
  return 0;
}

}  // namespace ta
