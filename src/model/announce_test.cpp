// Outcome lines are said to a screen reader in the language of the moment they are added;
// ordinary lines not.
#include <gtest/gtest.h>

#include "model/hint.h"
#include "model/ui.h"
#include "test_support/ui_test.h"

namespace ta {
namespace {

using Announce = test::UiTest;

TEST_F(Announce, OutcomeLinesAndHintsAreSaidOrdinaryLinesAreNot) {
  logL([](const Lang& l) { return std::string(l.ScanADB); });
  logOutcome([](const Lang& l) { return std::string(l.Done); });
  logHint(Hint{&Lang::DevOffline, ""});
  logHint(std::nullopt);
  ui::runPosted();  // rendered as the UI thread adds them
  curLang.store(&langs[2]);
  logOutcome([](const Lang& l) { return std::string(l.Done); });
  ui::runPosted();
  EXPECT_EQ(view.announced,
            (std::vector<std::string>{"Done!", langs[0].DevOffline, langs[2].Done}));
  EXPECT_EQ(view.logLines.size(), 4u);
}

}  // namespace
}  // namespace ta
