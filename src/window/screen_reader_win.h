// Windows only. What the window says to a screen reader beyond its controls' own names: a status
// that changes (a live region) and outcome lines of the log (UI Automation notifications).
#pragma once

#include <windows.h>

#include <string>

namespace ta {

class ScreenReader {
 public:
  // `control`'s text changed and is to be read out as it stands: on its first change the control
  // is marked a live region (IAccPropServices, where the system has it), then every change
  // raises EVENT_OBJECT_LIVEREGIONCHANGED for it.
  void liveRegionChanged(HWND control);

  // Asks a screen reader to say `text` now, on behalf of `window`: UiaRaiseNotificationEvent on
  // Windows 10 1709 and later (looked up in uiautomationcore.dll at the first call). Earlier
  // systems (and Wine) have no such call: there `fallback`, a hidden static, takes the text and
  // is a live region that changed.
  void notify(HWND window, HWND fallback, const std::wstring& text);

 private:
  void markLive(HWND control);

  HWND marked_[2] = {};
};

}  // namespace ta
