#include "window/running_window_win.h"

#include <windows.h>

#include "window/main_window_win.h"

namespace ta {
namespace {

// Asynchronous: a copy that is busy or hung cannot hold this one up. The user has just started
// this copy, so it may hand the foreground on (SetForegroundWindow's rules).
void bringToFront(HWND window) {
  if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace

bool yieldToRunningCopy(InstanceClaim& claim, std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kSlice{20};
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
  do {
    if (const HWND window = FindWindowW(kMainWindowClass, nullptr)) {
      bringToFront(window);
      return false;
    }
    if (claim.waitForRelease(kSlice)) return true;
  } while (GetTickCount64() < deadline);
  return false;
}

}  // namespace ta
