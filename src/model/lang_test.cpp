#include "model/lang.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/text_format.h"

namespace ta {
namespace {

// The placeholders of a format text, in order ("%d%d%s").
std::string placeholders(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p)
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 's')) out += {'%', *++p};
  return out;
}

std::vector<const char*> fields(const Lang& l) {
  std::vector<const char*> texts;
  for (const LangText text : kLangTexts) texts.push_back(l.*text);
  return texts;
}

TEST(Lang, NineLanguagesInBoxOrderEnglishFirst) {
  const char* names[] = {"English",       "Türkçe",  "Deutsch", "Français", "Қазақ",
                         "Bahasa Melayu", "Español", "中文",    "Русский"};
  for (size_t i = 0; i < kLangCount; ++i) EXPECT_STREQ(langs[i].Name, names[i]);
  EXPECT_EQ(&currentLang(), &langs[0]);
}

TEST(Lang, EveryLanguageHasTheEnglishPlaceholdersAndNoEmptyText) {
  const std::vector<const char*> english = fields(langs[0]);
  for (const Lang& lang : langs) {
    const std::vector<const char*> texts = fields(lang);
    ASSERT_EQ(texts.size(), 131u);
    for (size_t f = 0; f < texts.size(); ++f) {
      ASSERT_NE(texts[f], nullptr) << lang.Name << " field " << f;
      EXPECT_NE(std::string(texts[f]), "") << lang.Name << " field " << f;
      EXPECT_EQ(placeholders(texts[f]), placeholders(english[f])) << lang.Name << " field " << f;
      EXPECT_EQ(std::string(texts[f]).find("\xC2\xA0"), std::string::npos) << lang.Name;
    }
  }
}

TEST(Lang, TextsThatTakeASerialEndInASpace) {
  for (const Lang& lang : langs) {
    EXPECT_EQ(std::string(lang.Connected).back(), ' ') << lang.Name;
    EXPECT_EQ(std::string(lang.DevFound).back(), ' ') << lang.Name;
  }
}

// The label of the Connect button in the language's own quotation marks, as its first start-up
// hint writes it: "“Connect”", "« Connecter »", "«Қосу»". Quotation marks are never ASCII here,
// which tells the quoted label from the same word elsewhere ("USB 连接 Tirva", "Sambungkan").
std::string quotedConnectLabel(const Lang& lang) {
  const std::string hint = lang.Hint1, label = lang.Connect;
  const auto continuation = [&](size_t i) {
    return (static_cast<unsigned char>(hint[i]) & 0xC0) == 0x80;
  };
  const auto nonASCII = [&](size_t i) { return static_cast<unsigned char>(hint[i]) >= 0x80; };
  for (size_t at = hint.find(label); at != std::string::npos; at = hint.find(label, at + 1)) {
    if (at == 0) continue;
    size_t open = at - 1;  // the opening mark, or the space after it
    if (hint[open] == ' ' && open > 0) --open;
    while (open > 0 && continuation(open)) --open;
    size_t close = at + label.size();  // the closing mark, after a space if there is one
    if (close < hint.size() && hint[close] == ' ') ++close;
    if (close >= hint.size() || !nonASCII(open) || !nonASCII(close)) continue;
    do ++close;
    while (close < hint.size() && continuation(close));
    return hint.substr(open, close - open);
  }
  return "";
}

// The hints for a unit that waits, and for other ready units, send the user back to the Connect
// button by its label, quoted as the language quotes it elsewhere.
TEST(Lang, WaitingUnitHintsQuoteTheConnectButtonAsTheStartHintDoes) {
  EXPECT_EQ(quotedConnectLabel(langs[0]), "“Connect”");
  EXPECT_EQ(quotedConnectLabel(langs[3]), "« Connecter »");
  for (const Lang& lang : langs) {
    const std::string quoted = quotedConnectLabel(lang);
    ASSERT_GT(quoted.size(), std::string(lang.Connect).size()) << lang.Name;
    for (const char* hint :
         {lang.DevUnauthorized, lang.DevOffline, lang.DevOthers, lang.DevNoDriver, lang.DevOtherADB,
          lang.DevBootLoader, lang.DevDriverNoUnit})
      EXPECT_NE(std::string(hint).find(quoted), std::string::npos) << lang.Name << ": " << hint;
  }
}

TEST(Lang, SampleTextsAreExact) {
  EXPECT_STREQ(langs[0].Title, "Tirva N6 — Activator v1.6");
  EXPECT_STREQ(langs[2].Title, "Tirva N6 — Aktivator v1.6");
  EXPECT_STREQ(langs[2].Hint1,
               "Verbinden Sie die Tirva N6 Haupteinheit per USB und klicken Sie auf „Verbinden“.");
  EXPECT_STREQ(langs[3].Hint1,
               "Connectez l'unité centrale Tirva N6 via USB et cliquez sur « Connecter ».");
  EXPECT_STREQ(langs[4].StepErr, "%d/%d қадам — қате: %s");
  EXPECT_STREQ(langs[7].Done, "完成！");
  EXPECT_STREQ(langs[8].Title, "Тирва N6 — Активатор v1.6");
}

TEST(TextFormat, FillsPlaceholdersInOrderWithoutReinterpretingArguments) {
  EXPECT_EQ(formatText(langs[0].StepProgress, {2, 3, "Wi-Fi", 1, 10}),
            "Step 2 of 3: Downloading Wi-Fi... 1/10 MB");
  EXPECT_EQ(formatText(langs[4].StepDone, {1, 2}), "1/2 қадам орындалды");
  EXPECT_EQ(formatText(langs[0].StepErr, {1, 1, "100%s %d done"}),
            "Step 1 of 1 — error: 100%s %d done");
  EXPECT_EQ(formatText("%d%%", {int64_t{-5}}), "-5%");
  EXPECT_EQ(formatText("%s and %s", {"one"}), "one and %s");  // missing argument stays visible
}

TEST(TextFormat, WholeMegabytesDropTheFraction) {
  const std::pair<uint64_t, int64_t> cases[] = {
      {0, 0},       {1048575, 0},   {1048576, 1},
      {2000000, 1}, {10485760, 10}, {(uint64_t{5} << 30) + 1, 5120}};  // above 4 GiB stays exact
  for (auto [bytes, mb] : cases) EXPECT_EQ(wholeMB(bytes), mb) << bytes;
}

}  // namespace
}  // namespace ta
