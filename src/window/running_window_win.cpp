#include "window/running_window_win.h"

#include <windows.h>

#include "window/main_window_win.h"

namespace ta {

bool bringRunningWindowToFront(std::chrono::milliseconds wait) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
  HWND window = FindWindowW(kMainWindowClass, nullptr);
  while (!window && GetTickCount64() < deadline) {
    Sleep(20);
    window = FindWindowW(kMainWindowClass, nullptr);
  }
  if (!window) return false;
  // Asynchronous: a copy that is busy or hung cannot hold this one up. The user has just started
  // this copy, so it may hand the foreground on (SetForegroundWindow's rules).
  if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

}  // namespace ta
