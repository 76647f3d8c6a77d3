// Windows only. The keys of the window's controls, as the dialog keys (IsDialogMessage) meet them.
#pragma once

#include <windows.h>

#include "model/typed_keys.h"

namespace ta {

// The log view: Tab and Shift+Tab move on to the next control instead of staying in it, and
// leave its selection as the user made it (no select-all when Tab reaches it); Enter reaches the
// window's default button, Escape does nothing (a multi-line edit would send WM_CLOSE to the
// window on Escape), and Ctrl+A selects the whole log.
void giveDialogKeysToTheWindow(HWND logView);

// A button or the language box: a character typed on it that dropsTypedCharacter drops never
// reaches the dialog keys as an access key, nor the control itself (the language box's
// type-to-select). Alt with a letter, Space, Enter and the arrows work as before.
void dropStrayCharacters(HWND control, FocusedControl kind);

}  // namespace ta
