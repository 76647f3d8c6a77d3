// Windows only. Helpers shared by the Windows benchmark programs.
#pragma once

#include <windows.h>

#include <string>

namespace ta::bench {

// The full path of `name` in the folder of the running benchmark program.
inline std::wstring besideMe(const wchar_t* name) {
  wchar_t buf[MAX_PATH];
  std::wstring self(buf, GetModuleFileNameW(nullptr, buf, MAX_PATH));
  return self.substr(0, self.find_last_of(L'\\') + 1) + name;
}

}  // namespace ta::bench
