// The control of the planting test: a program that restricts the DLL search exactly as
// TirvaActivator.exe does, but imports winhttp.dll and comctl32.dll the ordinary way. The loader
// resolves those imports from the program's own folder before main() can restrict anything, so
// DLLs planted beside this program are loaded. If the test does not see that happen, its
// environment (Wine's preference for native DLLs) proves nothing.
#include <windows.h>

#include <commctrl.h>
#include <winhttp.h>

int main() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (HINTERNET session = WinHttpOpen(L"probe", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0))
    WinHttpCloseHandle(session);
  return 0;
}
