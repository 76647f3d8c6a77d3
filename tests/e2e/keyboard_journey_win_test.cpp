// The whole journey with the keyboard alone, as a user without a mouse (or with a screen reader)
// makes it: Connect, Install, a change of language and Remove, with Tab, Shift+Tab, Space,
// Enter, Escape and the arrow keys sent through SendInput to the window in front. After every
// task the focus is on a control that can be used. Before: the focus stayed on the disabled
// Connect after Space, where no key did anything until a click; no control had the focus at
// start; Escape in the log closed the window.
#include <chrono>
#include <thread>

#include "journey_win.h"

#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;
using uitest::focusIn;
using uitest::press;
using uitest::within;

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
  EXPECT_EQ(uitest::textOf(window()), L"Tirva N6 — Aktivator v1.6");

  // Remove with Space, Tab by Tab from the language box.
  for (int i = 0; i < 4; ++i) press({VK_TAB});
  ASSERT_EQ(focus(), control(kRemoveId));
  ASSERT_NO_FATAL_FAILURE(pressAndWait({VK_SPACE}, 60s));
  EXPECT_EQ(log().back().text, L"Fertig!");
  EXPECT_TRUE(unitState().packages.empty());
  const HWND after = focus();
  EXPECT_EQ(after, control(kRemoveId));
  EXPECT_TRUE(after && IsWindowEnabled(after));
}

}  // namespace
}  // namespace ta::e2e
