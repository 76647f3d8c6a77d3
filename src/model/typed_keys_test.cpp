#include "model/typed_keys.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(TypedKeys, ALetterWithoutAltReachesNoButtonAndNoListButEveryTextField) {
  using F = FocusedControl;
  struct Case {
    F focused;
    char32_t c;
    bool withAlt, dropped;
  } cases[] = {
      // Letters without Alt: never an access key, never a pick in the language box.
      {F::Button, U'c', false, true},
      {F::Button, U'I', false, true},
      {F::ChoiceList, U'T', false, true},
      {F::ChoiceList, U'd', false, true},
      // Letters of other scripts, digits, marks, a character an AltGr layout makes (Ctrl+Alt
      // comes as an ordinary character), the halves of a pair beyond the first plane.
      {F::Button, U'П', false, true},
      {F::Button, U'ü', false, true},
      {F::ChoiceList, U'я', false, true},
      {F::Button, U'1', false, true},
      {F::Button, U'@', false, true},
      {F::Button, U'~', false, true},
      {F::ChoiceList, 0xD83D, false, true},
      {F::Button, U'中', false, true},
      // With Alt: the access key, on any control.
      {F::Button, U'c', true, false},
      {F::Button, U'П', true, false},
      {F::ChoiceList, U'l', true, false},
      {F::TextField, U'r', true, false},
      // Keys that come as characters: Space presses a button, Ctrl+C copies, Tab, Enter,
      // Escape, Backspace and Delete are the dialog's and the controls' own.
      {F::Button, U' ', false, false},
      {F::ChoiceList, U' ', false, false},
      {F::Button, 0x03, false, false},
      {F::Button, U'\t', false, false},
      {F::Button, U'\r', false, false},
      {F::ChoiceList, 0x1B, false, false},
      {F::ChoiceList, 0x08, false, false},
      {F::Button, 0x7F, false, false},
      // A text field takes every character as text (the ID field and the log select and copy).
      {F::TextField, U'a', false, false},
      {F::TextField, U'Ж', false, false},
      {F::TextField, 0x01, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dropsTypedCharacter(c.focused, c.c, c.withAlt), c.dropped)
        << "control " << static_cast<int>(c.focused) << ", U+" << std::hex
        << static_cast<unsigned>(c.c) << (c.withAlt ? " with Alt" : "");
}

}  // namespace
}  // namespace ta
