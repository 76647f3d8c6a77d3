#include "window/windows_version_win.h"

#include "model/lang.h"
#include "platform/text_win.h"

namespace ta {

bool hasTheWindowsCalls(const std::function<FARPROC(const char* name)>& find) {
  for (const char* name : {"GetDpiForWindow", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi"})
    if (!find(name)) return false;
  return true;
}

bool windowsIsNewEnough() {
  // user32 is a known DLL on Windows; loaded from System32 all the same.
  const HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!user32) return false;
  return hasTheWindowsCalls([user32](const char* name) { return GetProcAddress(user32, name); });
}

void sayWindowsIsTooOld() {
  const Lang& l = currentLang();
  MessageBoxW(nullptr, widen(l.OldWindows).c_str(), widen(l.Title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace ta
