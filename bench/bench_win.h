// Windows only. Helpers shared by the Windows benchmark programs.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <string>

#include "bench/bench_stats.h"

namespace ta::bench {

// The full path of `name` in the folder of the running benchmark program.
inline std::wstring besideMe(const wchar_t* name) {
  wchar_t buf[MAX_PATH];
  std::wstring self(buf, GetModuleFileNameW(nullptr, buf, MAX_PATH));
  return self.substr(0, self.find_last_of(L'\\') + 1) + name;
}

// The console hosts running in this Wine prefix (or on this Windows).
inline int consoleHosts() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    count += _wcsicmp(entry.szExeFile, L"conhost.exe") == 0;
  CloseHandle(snapshot);
  return count;
}

// A hidden child gets a console host, which under Wine ends some 25-120 ms after the child; a
// hidden start made meanwhile is slower. Waits, untimed, until no more console hosts run than
// `baseline` (at most 2 s).
inline void settleConsoleHosts(int baseline) {
  const auto start = Clock::now();
  while (consoleHosts() > baseline && msSince(start) < 2000) Sleep(2);
}

}  // namespace ta::bench
