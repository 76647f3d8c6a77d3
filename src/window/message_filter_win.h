// Windows only. User Interface Privilege Isolation: a window of a program run as administrator
// (a high integrity level) receives no registered message (above WM_USER) that a process of a
// lower level, such as Explorer, sends or posts, unless the window lets it through.
#pragma once

#include <windows.h>

namespace ta {

// Lets `message` through to `window` from processes of a lower integrity level
// (ChangeWindowMessageFilterEx, MSGFLT_ALLOW, Windows 7 and later). False when the system
// refused.
bool hearFromLowerIntegrity(HWND window, UINT message);

}  // namespace ta
