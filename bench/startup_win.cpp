// Start-up time and idle memory of the program against the minimal window (min_window_win.cpp),
// measured in alternating rounds so the machine's changing load falls on both alike.
//   start-up: process start to the program's window showing its first hint line, against
//             process start to the minimal window's first paint (it quits there)
//   memory:   resident size (working set) one second after that, against the minimal window
//             kept open for the same time
// Usage: bench_startup.exe [program.exe] [rounds]
#include <windows.h>

#include <psapi.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/bench_win.h"

using namespace ta::bench;

namespace {

// A Unix path (as run.sh passes it) becomes a path on Wine's Z: drive.
std::wstring windowsPath(const char* path) {
  std::wstring w;
  for (const char* p = path; *p; ++p) w += static_cast<wchar_t>(*p == '/' ? '\\' : *p);
  return path[0] == '/' ? L"Z:" + w : w;
}

struct Child {
  PROCESS_INFORMATION pi{};
  bool ok = false;
  Child(const std::wstring& exe, const std::wstring& args) {
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi) != 0;
    if (ok) CloseHandle(pi.hThread);
  }
  ~Child() {
    if (!ok) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hProcess);
  }
  double residentMiB() const {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    if (!GetProcessMemoryInfo(pi.hProcess, &c, sizeof c)) return -1;
    return static_cast<double>(c.WorkingSetSize) / (1024.0 * 1024.0);
  }
};

HWND visibleWindowOf(DWORD pid) {
  struct Find {
    DWORD pid;
    HWND found;
  } f{pid, nullptr};
  EnumWindows(
      [](HWND h, LPARAM p) {
        auto* find = reinterpret_cast<Find*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner != find->pid || !IsWindowVisible(h)) return TRUE;
        find->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// The multi-line edit among the window's children: the activity log.
HWND logViewOf(HWND top) {
  HWND found = nullptr;
  EnumChildWindows(
      top,
      [](HWND h, LPARAM p) {
        wchar_t cls[32];
        GetClassNameW(h, cls, 32);
        if (lstrcmpiW(cls, L"Edit") != 0 || !(GetWindowLongPtrW(h, GWL_STYLE) & ES_MULTILINE))
          return TRUE;
        *reinterpret_cast<HWND*>(p) = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Polls every 2 ms until `done` holds; false after 20 s or when the process ended.
template <class Pred>
bool pollUntil(const Child& c, Pred done) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (Clock::now() > deadline || WaitForSingleObject(c.pi.hProcess, 0) != WAIT_TIMEOUT)
      return false;
    Sleep(2);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::wstring program = argc > 1 && argv[1][0] ? windowsPath(argv[1]) : besideMe(L"TirvaActivator.exe");
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::wstring floorExe = besideMe(L"bench_min_window.exe");
  std::vector<double> floorStart, shown, hinted, floorMem, mem;
  int failures = 0;
  for (int i = 0; i < rounds + 1; ++i) {  // round 0 warms the file cache and is not counted
    const bool counted = i > 0;
    {
      const auto t0 = Clock::now();
      Child floor(floorExe, L"");
      if (!floor.ok || WaitForSingleObject(floor.pi.hProcess, 20000) != WAIT_OBJECT_0) {
        ++failures;
        continue;
      }
      if (counted) floorStart.push_back(msSince(t0));
    }
    {
      const auto t0 = Clock::now();
      Child app(program, L"");
      HWND top = nullptr, log = nullptr;
      double shownMs = 0;
      const bool ok =
          app.ok && pollUntil(app, [&] { return (top = visibleWindowOf(app.pi.dwProcessId)); }) &&
          ((shownMs = msSince(t0)), true) && pollUntil(app, [&] {
            if (!log) log = logViewOf(top);
            DWORD_PTR len = 0;
            return log &&
                   SendMessageTimeoutW(log, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &len) &&
                   len > 0;
          });
      if (!ok) {
        ++failures;
        continue;
      }
      const double hintMs = msSince(t0);
      Sleep(1000);
      if (counted) {
        shown.push_back(shownMs);
        hinted.push_back(hintMs);
        mem.push_back(app.residentMiB());
      }
    }
    {
      Child floor(floorExe, L"--stay");
      if (!floor.ok || !pollUntil(floor, [&] { return visibleWindowOf(floor.pi.dwProcessId); })) {
        ++failures;
        continue;
      }
      Sleep(1000);
      if (counted) floorMem.push_back(floor.residentMiB());
      PostMessageW(visibleWindowOf(floor.pi.dwProcessId), WM_CLOSE, 0, 0);
    }
  }
  std::printf("rounds %d, failed starts %d\n", rounds, failures);
  const double f = median(floorStart), s = median(shown), h = median(hinted);
  std::printf("start-up medians: minimal window first paint %.0f ms; program window shown %.0f ms,"
              " first hint line %.0f ms\n", f, s, h);
  printRow("start-up to window shown (info)", fmt("%.0f ms", s), fmt("%.0f ms", f),
           fmt("%.2fx", s / f), "-", true);
  printRow("start-up to first hint line", fmt("%.0f ms", h), fmt("%.0f ms", f),
           fmt("%.2fx", h / f), "<= 1.5x", !hinted.empty() && f > 0 && h / f <= 1.5);
  const double fm = median(floorMem), m = median(mem);
  printRow("memory after start, idle", fmt("%.1f MiB", m), fmt("%.1f MiB", fm),
           fmt("%.2fx", m / fm), "<= 1.3x", !mem.empty() && fm > 0 && m / fm <= 1.3);
  return failures ? 1 : 0;
}
