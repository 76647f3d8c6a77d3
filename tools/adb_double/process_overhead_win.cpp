// Times the adb runner against a bare process start: N runs of adb_double through runProgram
// (pipes, drain threads, process group, hidden start) and N bare CreateProcess + wait of the
// same program with the same script, and prints the mean time per call of each.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "adb/run_program_win.h"
#include "platform/win_text.h"

namespace {

std::wstring doublePath() {
  wchar_t buf[32768];
  std::wstring self(buf, GetModuleFileNameW(nullptr, buf, 32768));
  return self.substr(0, self.find_last_of(L'\\') + 1) + L"adb_double.exe";
}

bool bareRun(const std::wstring& program) {
  std::wstring commandLine = L"\"" + program + L"\" devices";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hProcess);
  return true;
}

template <class F>
double millisecondsPerCall(int n, F call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i)
    if (!call()) return -1;
  const std::chrono::duration<double, std::milli> total = std::chrono::steady_clock::now() - start;
  return total.count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100;
  if (n <= 0) return 2;
  const std::wstring program = doublePath();
  const std::string programUtf8 = ta::narrow(program);
  SetEnvironmentVariableW(L"ADB_DOUBLE_SCRIPT", L"adb");
  // One of each first, so both series start with a warm file cache.
  bareRun(program);
  (void)ta::runProgram(programUtf8, std::chrono::seconds(20), {"devices"});
  const double bare = millisecondsPerCall(n, [&] { return bareRun(program); });
  const double runner = millisecondsPerCall(
      n, [&] { return ta::runProgram(programUtf8, std::chrono::seconds(20), {"devices"}).ok(); });
  std::printf("calls: %d\nbare CreateProcess + wait: %.2f ms per call\n", n, bare);
  std::printf("runProgram: %.2f ms per call\noverhead: %.2f ms per call\n", runner, runner - bare);
  return bare < 0 || runner < 0 ? 1 : 0;
}
