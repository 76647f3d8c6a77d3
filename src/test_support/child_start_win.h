// Windows only. Starts a test's helper program as a child of its own, for the tests that end it
// or wait for it themselves.
#pragma once

#include <windows.h>

#include <string>

#include "platform/handle_win.h"

namespace ta::test {

// Starts `program` with `commandLine` (the program's quoted path first, then its arguments),
// inheriting no handles; its process handle, or an empty one when it could not be started (the
// system's error in GetLastError).
inline UniqueHandle startChild(const std::wstring& program, std::wstring commandLine) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &si, &pi))
    return UniqueHandle{};
  CloseHandle(pi.hThread);
  return UniqueHandle{pi.hProcess};
}

}  // namespace ta::test
