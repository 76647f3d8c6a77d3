// Windows only. The oldest Windows the program runs on: Windows 10, version 1607, the first with
// the per-monitor DPI calls the window is built with (GetDpiForWindow, AdjustWindowRectExForDpi,
// GetSystemMetricsForDpi). They are delay-loaded: on an older system the first of them would end
// the process before any window showed, without a word, so the start looks for them first and
// says what is missing instead.
#pragma once

#include <windows.h>

#include <functional>

namespace ta {

// True when `find` (a look-up of user32.dll's exports) finds every call the window needs.
bool hasTheWindowsCalls(const std::function<FARPROC(const char* name)>& find);

// The same for this system's user32.dll.
bool windowsIsNewEnough();

// Tells the user, in a message box in the user's Windows display language where it is one of
// the nine (English otherwise), which Windows the program needs.
void sayWindowsIsTooOld();

}  // namespace ta
