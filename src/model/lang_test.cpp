#include "model/lang.h"

#include <gtest/gtest.h>

#include <string>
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
    ASSERT_EQ(texts.size(), 34u);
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

}  // namespace
}  // namespace ta
