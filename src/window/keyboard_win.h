// Windows only. The keys of the log view: Tab and Shift+Tab move on to the next control instead
// of staying in it, Enter reaches the window's default button, Escape does nothing (a multi-line
// edit would send WM_CLOSE to the window on Escape), and Ctrl+A selects the whole log.
#pragma once

#include <windows.h>

namespace ta {

void giveDialogKeysToTheWindow(HWND logView);

}  // namespace ta
