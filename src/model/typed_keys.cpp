#include "model/typed_keys.h"

namespace ta {

bool dropsTypedCharacter(FocusedControl focused, char32_t c, bool withAlt) {
  if (withAlt || focused == FocusedControl::TextField) return false;
  // Control characters (Ctrl+letter, Tab, Enter, Escape, Backspace, Delete) and the space are
  // keys the controls and the dialog keys handle as such.
  const bool controlCharacter = c < 0x20 || c == 0x7F;
  return !controlCharacter && c != U' ';
}

}  // namespace ta
