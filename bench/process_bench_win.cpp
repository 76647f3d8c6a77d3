// The cost of running adb: runADB with the adb test double standing in for adb.exe, against bare
// process starts of the same program. In each round one call of each kind, so a change in the
// machine's load falls on all series alike. The double runs the script "exit 0": no output.
//   bare           CreateProcess + wait, no flags (the child shares this program's console)
//   bare hidden    the same started as adb is: CREATE_NO_WINDOW and SW_HIDE (the floor)
//   bare hid pipe  the same with its output to a pipe read to its end
//   runChild       pipes read in one wait, process group, deadline; no window flags
//   runProgram     runChild started hidden, as adb runs
//   runADB         the program's entry point: the adb set-up gate, then runProgram
//   2x ...         two calls back to back, as Connect makes them (timed as one)
// A hidden child gets a console host, which under Wine ends some 25-120 ms after the child, and
// a hidden start made meanwhile is slower (measured: 10-30 ms on a loaded machine), whichever
// runner made the call before. So each timed call begins once the console hosts of earlier calls
// are gone, and every series starts from the same state; the back-to-back pairs show the rest.
// The set-up finds the double as "adb.exe" (and as its libraries) in the private folder under a
// fresh temporary folder.
// Usage: bench_process.exe [calls]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "adb/adb_runner_win.h"
#include "adb/adb_set.h"
#include "adb/provisioning_win.h"
#include "bench/bench_stats.h"
#include "bench/bench_win.h"
#include "platform/files_win.h"
#include "platform/process_win.h"
#include "platform/text_win.h"
#include "test_support/fresh_folder_win.h"

using namespace ta::bench;

namespace {

// With `piped`, standard output and error go to one pipe that is read to its end after the
// child ended, as any runner that captures output must.
bool bareRun(const std::wstring& program, DWORD flags, bool hide, bool piped = false) {
  std::wstring commandLine = L"\"" + program + L"\" devices";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (hide) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  HANDLE read = nullptr, write = nullptr;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  if (piped) {
    if (!CreatePipe(&read, &write, &inheritable, 0)) return false;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = write;
  }
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, piped,
                                      flags, nullptr, nullptr, &si, &pi);
  if (write) CloseHandle(write);
  if (!started) {
    if (read) CloseHandle(read);
    return false;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  if (read) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(read, buf, sizeof buf, &n, nullptr)) {
    }
    CloseHandle(read);
  }
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return code == 0;
}

struct Series {
  const char* name;
  std::function<bool()> call;
  std::vector<double> ms;
  int failures = 0;

  void time(int hostsBefore) {
    settleConsoleHosts(hostsBefore);
    const auto start = Clock::now();
    if (!call()) {
      ++failures;
      return;
    }
    ms.push_back(msSince(start));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 200;
  if (n <= 0) return 2;
  ta::test::FreshFolder temp;
  ta::test::TempDirOverride tempOverride(temp.path());
  const std::string folder = ta::joinPath(temp.path(), ta::kADBFolderName);
  const std::string adb = ta::joinPath(folder, ta::kADBProgram);
  if (ta::createFolders(folder)) return 1;
  // The set-up uses a set whose three files are all images: the double stands in for each.
  for (std::string_view name : ta::kADBFiles) {
    if (!CopyFileW(besideMe(L"adb_double.exe").c_str(),
                   ta::widen(ta::joinPath(folder, name)).c_str(), FALSE)) {
      std::fprintf(stderr, "cannot place the adb double\n");
      return 1;
    }
  }
  const std::wstring program = ta::widen(adb);
  SetEnvironmentVariableW(L"ADB_DOUBLE_SCRIPT", L"exit 0");
  const auto limit = std::chrono::seconds(20);
  const std::vector<std::string> args{"devices"};
  const auto floorCall = [&] { return bareRun(program, CREATE_NO_WINDOW, true); };
  const auto adbCall = [&] { return ta::runADB(limit, args).ok(); };
  Series series[] = {
      {"bare", [&] { return bareRun(program, 0, false); }, {}},
      {"bare hidden", floorCall, {}},
      {"bare hid pipe", [&] { return bareRun(program, CREATE_NO_WINDOW, true, true); }, {}},
      {"runChild", [&] { return ta::runChild(adb, args, limit, {}).ok(); }, {}},
      {"runProgram", [&] { return ta::runProgram(adb, limit, args).ok(); }, {}},
      {"runADB", adbCall, {}},
      {"2x bare hidden", [&] { return floorCall() && floorCall(); }, {}},
      {"2x runADB", [&] { return adbCall() && adbCall(); }, {}},
  };
  const int hosts = consoleHosts();
  for (Series& s : series) s.call();  // warms the file cache and passes the set-up gate
  if (ta::Result<std::string> found = ta::ensureADB(); !found || found.value() != adb) {
    std::fprintf(stderr, "runADB does not run the double\n");
    return 1;
  }
  for (int i = 0; i < n; ++i)
    for (Series& s : series) s.time(hosts);
  std::printf("calls: %d of each\n", n);
  for (const Series& s : series)
    std::printf("%-14s median %7.2f ms  max %7.2f ms  failed %d\n", s.name, median(s.ms),
                maxOf(s.ms), s.failures);
  const double floor = median(series[1].ms), subject = median(series[5].ms);
  const bool none_failed = series[1].failures == 0 && series[5].failures == 0;
  printRow("runADB of the adb double, " + std::to_string(n) + " calls (per call)",
           fmt("%.2f ms", subject), fmt("%.2f ms", floor), fmt("%.2fx", subject / floor), "<= 1.2x",
           none_failed && subject / floor <= 1.2);
  const double pairFloor = median(series[6].ms), pair = median(series[7].ms);
  printRow("  two runADB calls back to back, as Connect makes them (info)", fmt("%.2f ms", pair),
           fmt("%.2f ms", pairFloor), fmt("%.2fx", pair / pairFloor), "-", true);
  const double piped = median(series[2].ms);
  printRow("  runADB against a bare start whose output pipe is read to its end (info)",
           fmt("%.2f ms", subject), fmt("%.2f ms", piped), fmt("%.2fx", subject / piped), "-",
           true);
  return none_failed ? 0 : 1;
}
