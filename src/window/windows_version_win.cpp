#include "window/windows_version_win.h"

#include "model/lang.h"
#include "model/system_language.h"
#include "platform/newer_windows_win.h"
#include "platform/text_win.h"

namespace ta {

bool hasTheWindowsCalls(const std::function<FARPROC(const char* name)>& find) {
  for (const char* name : {"GetDpiForWindow", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi"})
    if (!find(name)) return false;
  return true;
}

bool windowsIsNewEnough() {
  // user32 is a known DLL on Windows; loaded from System32 all the same. The message box of an
  // older system then finds it loaded.
  const HMODULE user32 = loadSystemDll(L"user32.dll");
  if (!user32) return false;
  return hasTheWindowsCalls([user32](const char* name) { return GetProcAddress(user32, name); });
}

void sayWindowsIsTooOld() {
  // The user's display language, not the window's language, which starts in English.
  const Lang& l = langs[langIndexForLanguageID(GetUserDefaultUILanguage())];
  MessageBoxW(nullptr, widen(l.OldWindows).c_str(), widen(l.Title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace ta
