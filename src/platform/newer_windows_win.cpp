/*
 * Looks functions up by name in kernel32 and takes an older route where the lookup gives nullptr.
 * Results are kept in function-local statics, so each lookup runs once, on first use, and a null
 * result is kept too. loadSystemDll makes its own choice from the same lookup as
 * restrictDllSearchToSystem32, so it does not need that call to come first.
 */
#include "platform/newer_windows_win.h"

#include <string>

namespace ta {
namespace {

// A function of kernel32, or nullptr where this Windows has none of that name.
template <class F>
F kernel32Function(const char* name) {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  return kernel32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)))
                  : nullptr;
}

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

// Microsoft's documented test for the LOAD_LIBRARY_SEARCH_* flags: they are there exactly when
// SetDefaultDllDirectories is.
SetDefaultDllDirectoriesCall setDefaultDllDirectories() {
  static const auto call =
      kernel32Function<SetDefaultDllDirectoriesCall>("SetDefaultDllDirectories");
  return call;
}

}  // namespace

FILETIME systemTimeNow() {
  using Call = VOID(WINAPI*)(LPFILETIME);
  static const auto precise = kernel32Function<Call>("GetSystemTimePreciseAsFileTime");
  FILETIME now{};
  if (precise)
    precise(&now);
  else
    GetSystemTimeAsFileTime(&now);
  return now;
}

bool restrictDllSearchToSystem32() {
  if (const SetDefaultDllDirectoriesCall restrict = setDefaultDllDirectories())
    if (restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  // Also reached when the function exists but its call fails.
  SetDllDirectoryW(L"");
  return false;
}

HMODULE loadSystemDll(const wchar_t* name) {
  if (setDefaultDllDirectories())
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::wstring path(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  // On success the length leaves out the terminating null; for a buffer too small it is the size
  // needed, so a length of MAX_PATH or more means no path was written.
  if (length == 0 || length >= path.size()) return nullptr;
  path.resize(length);
  path += L'\\';
  path += name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace ta
