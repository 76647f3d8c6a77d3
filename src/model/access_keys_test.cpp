#include "model/access_keys.h"

#include <gtest/gtest.h>

#include "model/lang.h"

namespace ta {
namespace {

// The letter each caption shows underlined, as text ("" for none).
std::vector<std::string> keyLetters(const std::vector<std::string>& captions) {
  std::vector<std::string> out;
  const auto keys = chooseAccessKeys(captions);
  for (size_t i = 0; i < captions.size(); ++i) {
    if (!keys[i]) {
      out.push_back("");
      continue;
    }
    size_t end = *keys[i] + 1;
    while (end < captions[i].size() &&
           (static_cast<unsigned char>(captions[i][end]) & 0xC0) == 0x80)
      ++end;
    out.push_back(captions[i].substr(*keys[i], end - *keys[i]));
  }
  return out;
}

std::vector<std::string> windowCaptions(const Lang& l) {
  return {l.LangLabel, l.Connect, l.ActivateBtn, l.UninstallBtn};
}

TEST(AccessKeys, EachCaptionTakesItsFirstLetterNoEarlierCaptionTook) {
  struct Case {
    std::vector<std::string> captions, letters;
  } cases[] = {
      {{"Language:", "Connect", "Install", "Remove"}, {"L", "C", "I", "R"}},
      // Case does not matter: "connect" cannot take c again; digits and marks are skipped.
      {{"Copy", "connect", "1 go", "«Ünë»"}, {"C", "o", "g", "Ü"}},
      // Cyrillic and Kazakh letters pair their cases too.
      {{"Қосу", "қайта", "Жою"}, {"Қ", "а", "Ж"}},
      // Chinese has no letter with two cases; nor has a caption of marks alone.
      {{"语言:", "连接", "...", ""}, {"", "", "", ""}},
      // Every letter taken: none.
      {{"ab", "ba"}, {"a", "b"}},
      {{"ab", "ba", "ab"}, {"a", "b", ""}},
      // The Turkish dotted and dotless i are passed over (their case pairs depend on the keyboard).
      {{"İptal", "ışık"}, {"p", "ş"}},
  };
  for (const Case& c : cases) EXPECT_EQ(keyLetters(c.captions), c.letters) << c.captions[0];
}

TEST(AccessKeys, EveryLanguageGivesTheWindowDistinctKeysWhereItHasLetters) {
  for (const Lang& l : langs) {
    SCOPED_TRACE(l.Name);
    const std::vector<std::string> letters = keyLetters(windowCaptions(l));
    const bool chinese = std::string(l.Name) == "中文";
    for (const std::string& letter : letters) EXPECT_EQ(letter.empty(), chinese);
  }
}

TEST(AccessKeys, TheMarkGoesBeforeTheLetterAndAmpersandsAreDoubled) {
  EXPECT_EQ(withAccessKey("Connect", 0), "&Connect");
  EXPECT_EQ(withAccessKey("Жою", 2), "Ж&ою");
  EXPECT_EQ(withAccessKey("R&D", 2), "R&&&D");
  EXPECT_EQ(withAccessKey("R&D", std::nullopt), "R&&D");
  EXPECT_EQ(withAccessKey("连接", std::nullopt), "连接");
}

}  // namespace
}  // namespace ta
