// The whole journey with the keyboard alone, as a user without a mouse (or with a screen reader)
// makes it: Connect, Install, a change of language and Remove, with Tab, Shift+Tab, Space,
// Enter, Escape and the arrow keys sent through SendInput to the window in front. After every
// task the focus is on a control that can be used. Before: the focus stayed on the disabled
// Connect after Space, where no key did anything until a click; no control had the focus at
// start; Escape in the log closed the window.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "journey_win.h"

#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;
using uitest::focusIn;
using uitest::press;
using uitest::within;

// The access key's letter of a caption as the control holds it ("&Connect": 'C'), or 0.
wchar_t accessLetter(const std::wstring& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return caption[i + 1];
    ++i;
  }
  return 0;
}

// One letter in the other case, by CharLowerW or CharUpperW (which take a single character in
// the pointer's low word).
wchar_t caseOf(LPWSTR (*convert)(LPWSTR), wchar_t letter) {
  return static_cast<wchar_t>(
      reinterpret_cast<UINT_PTR>(convert(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(letter)))));
}

class KeyboardJourney : public Journey {
 protected:
  HWND focus() { return focusIn(window()); }
  // Presses `keys` and waits for the work they started to end (the log grows, Connect is back).
  void pressAndWait(std::initializer_list<WORD> keys, std::chrono::seconds limit) {
    const size_t before = log().size();
    press(keys);
    waitForEnd(before, 0, limit);
  }
};

TEST_F(KeyboardJourney, ConnectInstallLanguageAndRemoveWithoutTheMouse) {
  placeSimulatedADB();
  writeUnitConfig("devices=one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  SetForegroundWindow(window());
  ASSERT_TRUE(within(5s, [&] { return GetForegroundWindow() == window(); }));
  EXPECT_EQ(focus(), control(kConnectId)) << "the focus at start";

  // Connect with Space: when it has identified the unit, the focus goes on to Install.
  ASSERT_NO_FATAL_FAILURE(pressAndWait({VK_SPACE}, 30s));
  ASSERT_TRUE(isEnabled(kInstallId));
  EXPECT_TRUE(within(2s, [&] { return focus() == control(kInstallId); }));

  // With a unit identified there is no default button: Enter in the log starts nothing, and
  // Escape closes nothing.
  press({VK_TAB});
  press({VK_TAB});
  ASSERT_EQ(focus(), control(kLogViewId));
  const size_t lines = log().size();
  press({VK_RETURN});
  press({VK_ESCAPE});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(log().size(), lines) << "Enter in the log started work";
  ASSERT_TRUE(IsWindow(window())) << "Escape closed the window";

  // Install with Enter on the focused button: the focus waits on the log, then comes back.
  press({VK_SHIFT, VK_TAB});
  press({VK_SHIFT, VK_TAB});
  ASSERT_EQ(focus(), control(kInstallId));
  ASSERT_NO_FATAL_FAILURE(pressAndWait({VK_RETURN}, 60s));
  EXPECT_EQ(log().back().text, L"Done!");
  EXPECT_FALSE(unitState().packages.empty());
  EXPECT_TRUE(within(2s, [&] { return focus() == control(kInstallId); }));

  // Deutsch, from the language box: Shift+Tab past the ID field and Connect, two steps down.
  for (int i = 0; i < 3; ++i) press({VK_SHIFT, VK_TAB});
  ASSERT_EQ(focus(), control(kLangBoxId));
  press({VK_DOWN});
  press({VK_DOWN});
  // Each change of language lays the window out anew: on a busy machine that takes a while.
  EXPECT_TRUE(within(5s, [&] { return uitest::textOf(window()) == L"Tirva N6 — Aktivator v1.6"; }));

  // Remove with Space, Tab by Tab from the language box.
  for (int i = 0; i < 4; ++i) press({VK_TAB});
  ASSERT_TRUE(within(5s, [&] { return focus() == control(kRemoveId); }));
  ASSERT_NO_FATAL_FAILURE(pressAndWait({VK_SPACE}, 60s));
  EXPECT_EQ(log().back().text, L"Fertig!");
  EXPECT_TRUE(unitState().packages.empty());
  const HWND after = focus();
  EXPECT_EQ(after, control(kRemoveId));
  EXPECT_TRUE(after && IsWindowEnabled(after));
}

// A letter typed without Alt presses no button and changes no language, on whichever of them has
// the focus, in English, German and Russian; Alt with a caption's underlined letter does what
// it says (a button's work, or the label's: the focus to the language box), and the arrow keys
// still change the language. Before: the dialog keys took a letter typed on a button or the
// language box as its access key: A–Z on Install started Connect, Install and Remove, and the
// label's letter (L, S) moved the focus to the language box, where the letters after it picked
// languages by their first letter (T: Türkçe).
//
// A–Z are typed as keys, and each caption's letter also as a character in both cases (a Russian
// keyboard's letters). Alt with a Latin letter is pressed as keys; Alt with a Cyrillic letter is
// the WM_SYSCHAR a Russian keyboard makes, posted to the focused control: Wine 8 hands a
// character sent with KEYEVENTF_UNICODE while Alt is held on with Alt's flag in its code (U+041F
// arrived as 0x241F, measured), and this keyboard has no Cyrillic layout.
TEST_F(KeyboardJourney, LettersWithoutAltStartNothingAndAltWithTheAccessLetterDoes) {
  placeSimulatedADB();
  writeUnitConfig("devices=one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  SetForegroundWindow(window());
  ASSERT_TRUE(within(5s, [&] { return GetForegroundWindow() == window(); }));
  ASSERT_NO_FATAL_FAILURE(pressAndWait({VK_SPACE}, 30s));
  ASSERT_TRUE(isEnabled(kInstallId)) << "Connect did not identify the unit";

  std::vector<WORD> latin;
  for (WORD k = 'A'; k <= 'Z'; ++k) latin.push_back(k);
  const int captioned[] = {kLangLabelId, kConnectId, kInstallId, kRemoveId};
  const struct {
    int index;
    std::wstring title;
  } languages[] = {{0, langText(&Lang::Title, 0)},
                   {2, langText(&Lang::Title, 2)},
                   {kRussian, langText(&Lang::Title, kRussian)}};
  int shown = 0;
  for (const auto& language : languages) {
    // To the language from the language box, with the arrow keys.
    for (int i = 0; i < 9 && focus() != control(kLangBoxId); ++i) press({VK_TAB});
    ASSERT_EQ(focus(), control(kLangBoxId));
    for (; shown < language.index; ++shown) press({VK_DOWN});
    ASSERT_TRUE(within(5s, [&] { return uitest::textOf(window()) == language.title; }))
        << "the arrow keys did not reach " << narrow(language.title);
    SCOPED_TRACE(narrow(language.title));

    std::wstring captionLetters;
    for (int id : captioned) {
      const wchar_t letter = accessLetter(textOf(id));
      ASSERT_NE(letter, 0) << "no access key on control " << id;
      captionLetters += {caseOf(CharLowerW, letter), caseOf(CharUpperW, letter)};
    }

    // The letters on each of the four: nothing starts, the language and the focus stay.
    for (int target : {kConnectId, kInstallId, kRemoveId, kLangBoxId}) {
      for (int i = 0; i < 9 && focus() != control(target); ++i) press({VK_TAB});
      ASSERT_EQ(focus(), control(target));
      SCOPED_TRACE("the focus on control " + std::to_string(target));
      const size_t lines = log().size();
      const std::vector<std::string> packages = unitState().packages;
      uitest::typeKeys(latin);
      uitest::typeCharacters(captionLetters);
      std::this_thread::sleep_for(500ms);
      ASSERT_EQ(log().size(), lines) << "a letter started work";
      ASSERT_EQ(uitest::textOf(window()), language.title) << "a letter changed the language";
      ASSERT_EQ(focus(), control(target)) << "a letter moved the focus";
      ASSERT_TRUE(isEnabled(kConnectId) && isEnabled(kInstallId) && isEnabled(kRemoveId));
      ASSERT_EQ(unitState().packages, packages);
    }

    // Alt with each caption's letter: Connect, Install and Remove run, the label's letter moves
    // the focus to the language box.
    const auto altWith = [&](int id) {
      const wchar_t letter = accessLetter(textOf(id));
      if (letter < 0x80) {
        press({VK_MENU, static_cast<WORD>(LOBYTE(VkKeyScanW(letter)))});
      } else {
        PostMessageW(focus(), WM_SYSCHAR, letter, 1 | (1 << 29));  // repeat 1, Alt held
        std::this_thread::sleep_for(60ms);
      }
    };
    for (int id : {kConnectId, kInstallId, kRemoveId}) {
      const size_t before = log().size();
      altWith(id);
      ASSERT_NO_FATAL_FAILURE(waitForEnd(before, id, 60s)) << "Alt did not press control " << id;
      if (id != kConnectId) {
        EXPECT_EQ(unitState().packages.empty(), id == kRemoveId) << "Alt pressed the wrong one";
      }
    }
    altWith(kLangLabelId);
    EXPECT_TRUE(within(2s, [&] { return focus() == control(kLangBoxId); }))
        << "Alt with the label's letter";
  }
}

}  // namespace
}  // namespace ta::e2e
