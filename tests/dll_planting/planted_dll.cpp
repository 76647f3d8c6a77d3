// A stand-in for a DLL an attacker drops beside the program. Loading it is what the test must
// see, so its entry point leaves a marker file beside itself, named after itself
// ("winhttp.dll" writes "winhttp.dll.loaded"), holding the path of the process that loaded it.
// It then refuses to initialise: the load fails at once, and no code ever calls into it (it
// exports nothing), so the program under test cannot go on with a half-working copy.
#include <windows.h>

namespace {

void leaveMarker(HINSTANCE self) {
  wchar_t path[MAX_PATH + 16];
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  lstrcpyW(path + n, L".loaded");
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  wchar_t loader[MAX_PATH];
  const DWORD len = GetModuleFileNameW(nullptr, loader, MAX_PATH);
  DWORD written = 0;
  WriteFile(file, loader, len * sizeof(wchar_t), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  leaveMarker(self);
  return FALSE;
}
