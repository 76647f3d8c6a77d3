// Which of the nine languages is the user's own Windows display language, for the one text
// shown before the window, whose language box starts in English as always.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ta {

// The index in `langs` of the language of a Windows language identifier (LANGID, as
// GetUserDefaultUILanguage gives it) when it is one of the nine, in any of its countries'
// variants; 0 (English) for every other language.
size_t langIndexForLanguageID(uint16_t languageID);

}  // namespace ta
