// Times the process runner against bare process starts of adb_double (script "exit 0", so no
// output): in each round one call of each kind below, so a change in the machine's load falls
// on all series alike. Prints the median and mean per call and the failed calls of each kind.
//   bare           CreateProcess + wait, no flags (the child shares this program's console)
//   bare hidden    the same with CREATE_NO_WINDOW (a console of its own, without a window)
//   runChild       pipes, drain threads, process group, deadline; no window flags
//   runChild nw    the same with CREATE_NO_WINDOW only
//   runProgram     runChild with hiddenProc(), as adb runs
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "adb/run_program_win.h"
#include "platform/process_win.h"
#include "platform/win_text.h"

namespace {

std::wstring doublePath() {
  wchar_t buf[32768];
  std::wstring self(buf, GetModuleFileNameW(nullptr, buf, 32768));
  return self.substr(0, self.find_last_of(L'\\') + 1) + L"adb_double.exe";
}

bool bareRun(const std::wstring& program, DWORD flags) {
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                      nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hProcess);
  return true;
}

struct Series {
  const char* name;
  std::function<bool()> call;
  std::vector<double> ms;
  int failures = 0;

  void time() {
    const auto start = std::chrono::steady_clock::now();
    if (!call()) {
      ++failures;
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  void print() {
    std::sort(ms.begin(), ms.end());
    const double mean = ms.empty() ? 0 : std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
    std::printf("%-12s median %7.2f ms  mean %7.2f ms  failed %d\n", name,
                ms.empty() ? 0 : ms[ms.size() / 2], mean, failures);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100;
  if (n <= 0) return 2;
  const std::wstring program = doublePath();
  const std::string programUtf8 = ta::narrow(program);
  SetEnvironmentVariableW(L"ADB_DOUBLE_SCRIPT", L"exit 0");
  const auto limit = std::chrono::seconds(20);
  Series series[] = {
      {"bare", [&] { return bareRun(program, 0); }, {}},
      {"bare hidden", [&] { return bareRun(program, CREATE_NO_WINDOW); }, {}},
      {"runChild", [&] { return ta::runChild(programUtf8, {}, limit, {}).ok(); }, {}},
      {"runChild nw",
       [&] {
         ta::ProcessAttributes noWindow;
         noWindow.creationFlags = CREATE_NO_WINDOW;
         return ta::runChild(programUtf8, {}, limit, noWindow).ok();
       },
       {}},
      {"runProgram", [&] { return ta::runProgram(programUtf8, limit, {}).ok(); }, {}},
  };
  for (Series& s : series) s.call();  // warm the file cache first
  for (int i = 0; i < n; ++i)
    for (Series& s : series) s.time();
  std::printf("calls: %d of each\n", n);
  for (Series& s : series) s.print();
  return 0;
}
