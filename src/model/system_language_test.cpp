#include "model/system_language.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "model/lang.h"

namespace ta {
namespace {

// The Windows display language picks the record by its language, whatever the country; any
// other language gets English. The record is named by its Name, so a table in the wrong order
// of `langs` fails too.
TEST(SystemLanguage, TheDisplayLanguageChoosesItsRecordOrEnglish) {
  struct Case {
    uint16_t languageID;
    const char* name;
  };
  const Case cases[] = {
      {0x0409, "English"},
      {0x0809, "English"},
      {0x1009, "English"},
      {0x041f, "Türkçe"},
      {0x0407, "Deutsch"},
      {0x0807, "Deutsch"},
      {0x0c07, "Deutsch"},
      {0x040c, "Français"},
      {0x0c0c, "Français"},
      {0x080c, "Français"},
      {0x043f, "Қазақ"},
      {0x043e, "Bahasa Melayu"},
      {0x083e, "Bahasa Melayu"},
      {0x0c0a, "Español"},
      {0x080a, "Español"},
      {0x540a, "Español"},
      {0x0804, "中文"},
      {0x1004, "中文"},
      {0x0404, "中文"},
      {0x0c04, "中文"},
      {0x0419, "Русский"},
      {0x0819, "Русский"},
      // Not among the nine: English.
      {0x0411, "English"},  // Japanese
      {0x0422, "English"},  // Ukrainian
      {0x0416, "English"},  // Portuguese (Brazil)
      {0x0421, "English"},  // Indonesian, a neighbour of Malay
      {0x0443, "English"},  // Uzbek (Latin)
      {0x0000, "English"},  // LANG_NEUTRAL
      {0x0400, "English"},  // LANG_NEUTRAL, SUBLANG_DEFAULT
      {0xffff, "English"},
  };
  for (const Case& c : cases) {
    const size_t index = langIndexForLanguageID(c.languageID);
    ASSERT_LT(index, langs.size()) << std::hex << c.languageID;
    EXPECT_EQ(std::string(langs[index].Name), c.name) << std::hex << c.languageID;
  }
}

}  // namespace
}  // namespace ta
