// Start-up time and idle memory of the program against two floors (bare_window_win.cpp): a bare
// window with a button and a multi-line edit, without a manifest and with the program's manifest.
// Every round starts each of them once, in an order that turns from round to round, so the
// machine's changing load falls on all alike; the figures are medians over the rounds.
//   window shown:  from CreateProcess to the process's titled window being visible (polled from
//                  outside every 2 ms) and answering a message, which it does once its first
//                  paint is done; the time it became visible is given too. The program's log
//                  view is filled later, by posted work: the first hint line is timed apart.
//   idle memory:   one second after the window shows, private bytes and working set
// With a third argument, the program built with start-up time marks (TA_TIME_MARKS) takes a
// turn in each round too, and the medians of its marks, and of the floors' marks, show where the
// time goes from process creation on.
// Usage: bench_startup.exe [program.exe|-] [rounds] [marked-program.exe]
#include <windows.h>

#include <psapi.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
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

// Private bytes and working set. Under Wine PrivateUsage reads 0; what Wine fills is
// PagefileUsage (the process's anonymous memory, from /proc), which is then taken instead. A
// figure that reads 0 is no figure.
struct Memory {
  double privateMiB = 0;
  double workingSetMiB = 0;
  bool fromPagefileUsage = false;
};

std::optional<Memory> memoryOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX c{};
  c.cb = sizeof c;
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof c))
    return std::nullopt;
  Memory m;
  m.fromPagefileUsage = c.PrivateUsage == 0;
  const size_t privateBytes = m.fromPagefileUsage ? c.PagefileUsage : c.PrivateUsage;
  if (privateBytes == 0 || c.WorkingSetSize == 0) return std::nullopt;
  m.privateMiB = static_cast<double>(privateBytes) / (1024.0 * 1024.0);
  m.workingSetMiB = static_cast<double>(c.WorkingSetSize) / (1024.0 * 1024.0);
  return m;
}

// A started program whose standard output is a pipe (where a program with time marks writes
// them); every program gets the same, so all start alike.
struct Child {
  PROCESS_INFORMATION pi{};
  HANDLE outRead = nullptr;
  bool ok = false;

  explicit Child(const std::wstring& exe) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &sa, 1 << 16)) return;
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi) != 0;
    CloseHandle(outWrite);
    if (ok) CloseHandle(pi.hThread);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Closes the window as a user would and waits for the process to end (ends it after 5 s);
  // returns what it wrote.
  std::string close(HWND window) {
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, 5000);
    }
    std::string out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(outRead, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    return out;
  }

  ~Child() {
    if (ok) {
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 0);
      CloseHandle(pi.hProcess);
    }
    if (outRead) CloseHandle(outRead);
  }
};

HWND visibleTitledWindowOf(DWORD pid) {
  struct Find {
    DWORD pid;
    HWND found;
  } f{pid, nullptr};
  EnumWindows(
      [](HWND h, LPARAM p) {
        auto* find = reinterpret_cast<Find*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        // InternalGetWindowText reads the title without sending the window a message.
        wchar_t title[8];
        if (owner != find->pid || !IsWindowVisible(h) || InternalGetWindowText(h, title, 8) == 0)
          return TRUE;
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

// What one kind of program gave over the rounds.
struct Series {
  std::wstring exe;
  bool hasLog = false;  // the program: its first hint line is timed too
  std::vector<double> visible{}, shown{}, hinted{}, privateMiB{}, workingSetMiB{};
  bool fromPagefileUsage = false;
  std::vector<double> cpu{};  // processor time when the marks were reported
  std::map<std::string, std::vector<double>> marks{};  // from process creation
  std::map<std::string, std::vector<double>> steps{};  // from the mark before
  std::vector<std::string> markOrder{};
  int failures = 0;
};

void addMarks(Series& s, const std::string& out) {
  if (const size_t cpu = out.find("CPU|"); cpu != std::string::npos)
    s.cpu.push_back(std::atof(out.c_str() + cpu + 4));
  size_t at = 0;
  double previous = 0;
  while ((at = out.find("MARK|", at)) != std::string::npos) {
    const size_t bar = out.find('|', at + 5), end = out.find('\n', at);
    if (bar == std::string::npos || end == std::string::npos) break;
    const std::string name = out.substr(at + 5, bar - at - 5);
    const double t = std::atof(out.substr(bar + 1, end - bar - 1).c_str());
    if (!s.marks.count(name)) s.markOrder.push_back(name);
    s.marks[name].push_back(t);
    s.steps[name].push_back(t - previous);
    previous = t;
    at = end;
  }
}

void runOnce(Series& s, bool counted) {
  const auto t0 = Clock::now();
  Child c(s.exe);
  HWND top = nullptr;
  if (!c.ok || !pollUntil(c, [&] { return (top = visibleTitledWindowOf(c.pi.dwProcessId)); })) {
    ++s.failures;
    return;
  }
  const double visibleMs = msSince(t0);
  // Shown: visible, and answering, so its first paint is done (both the program and the floors
  // paint before their message loop starts).
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored)) {
    ++s.failures;
    return;
  }
  const double shownMs = msSince(t0);
  double hintMs = 0;
  if (s.hasLog) {
    HWND log = nullptr;
    if (!pollUntil(c, [&] {
          if (!log) log = logViewOf(top);
          DWORD_PTR len = 0;
          return log &&
                 SendMessageTimeoutW(log, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &len) &&
                 len > 0;
        })) {
      ++s.failures;
      return;
    }
    hintMs = msSince(t0);
  }
  // Idle memory: one second after the window showed.
  const double waited = msSince(t0) - shownMs;
  if (waited < 1000) Sleep(static_cast<DWORD>(1000 - waited));
  const std::optional<Memory> m = memoryOf(c.pi.hProcess);
  const std::string out = c.close(top);
  if (!m) {
    ++s.failures;
    return;
  }
  if (!counted) return;
  s.visible.push_back(visibleMs);
  s.shown.push_back(shownMs);
  if (s.hasLog) s.hinted.push_back(hintMs);
  s.privateMiB.push_back(m->privateMiB);
  s.workingSetMiB.push_back(m->workingSetMiB);
  s.fromPagefileUsage = s.fromPagefileUsage || m->fromPagefileUsage;
  addMarks(s, out);
}

std::string ratioText(double subject, double floor) {
  return floor > 0 ? fmt("%.2fx", subject / floor) : "-";
}

}  // namespace

int main(int argc, char** argv) {
  const std::wstring program =
      argc > 1 && argv[1][0] ? windowsPath(argv[1]) : besideMe(L"TirvaActivator.exe");
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  Series bare{.exe = besideMe(L"bench_bare_window.exe")};
  Series manifest{.exe = besideMe(L"bench_bare_window_manifest.exe")};
  Series app{.exe = program, .hasLog = true};
  Series marked{.exe = argc > 3 ? windowsPath(argv[3]) : L"", .hasLog = true};
  // "-" as the program leaves it out: the floors and the marked program alone.
  std::vector<Series*> all{&bare, &manifest};
  if (program != L"-") all.push_back(&app);
  if (!marked.exe.empty()) all.push_back(&marked);

  const SYSTEMTIME startedAt = [] {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t;
  }();
  for (int i = 0; i < rounds + 1; ++i)  // round 0 warms the file cache and is not counted
    for (size_t k = 0; k < all.size(); ++k)
      runOnce(*all[(k + static_cast<size_t>(i)) % all.size()], i > 0);

  int failures = 0;
  for (const Series* s : all) failures += s->failures;
  std::printf(
      "started %02d:%02d:%02d, rounds %d, each program once a round in a turning order;"
      " failed starts %d\n",
      startedAt.wHour, startedAt.wMinute, startedAt.wSecond, rounds, failures);
  const double fb = median(bare.shown), fm = median(manifest.shown), s = median(app.shown);
  std::printf(
      "window shown, medians: bare %.0f ms, bare with manifest %.0f ms, program %.0f ms"
      " (first hint line %.0f ms)\n",
      fb, fm, s, median(app.hinted));
  std::printf(
      "visible (before the first paint), medians: bare %.0f ms, bare with manifest %.0f ms,"
      " program %.0f ms\n",
      median(bare.visible), median(manifest.visible), median(app.visible));
  for (const Series* x : all) {
    std::printf("  %ls: shown", x->exe.c_str());
    for (double v : x->shown) std::printf(" %.0f", v);
    std::printf(" ms; private");
    for (double v : x->privateMiB) std::printf(" %.1f", v);
    std::printf(" MiB; working set");
    for (double v : x->workingSetMiB) std::printf(" %.1f", v);
    std::printf(" MiB\n");
  }

  // Where the time goes: each mark's median from process creation, and the median and the least
  // of the step from the mark before (the least is the step's cost when the machine let it be).
  for (const Series* x : {&bare, &manifest, &marked}) {
    if (x->markOrder.empty()) continue;
    std::printf(
        "time marks of %ls over %zu rounds, ms: median from process creation, step from"
        " the mark before as median and least\n",
        x->exe.c_str(), x->marks.begin()->second.size());
    std::printf("  processor time at the last mark: median %.1f ms, least %.1f ms\n",
                median(x->cpu), minOf(x->cpu));
    for (const std::string& name : x->markOrder)
      std::printf("  %-20s %7.1f  %+7.1f  %+7.1f\n", name.c_str(), median(x->marks.at(name)),
                  median(x->steps.at(name)), minOf(x->steps.at(name)));
  }

  const bool timed = !app.shown.empty() && fb > 0 && fm > 0;
  printRow("window shown, against the bare window with the manifest", fmt("%.0f ms", s),
           fmt("%.0f ms", fm), ratioText(s, fm), "<= 1.2x", timed && s / fm <= 1.2);
  printRow("window shown, against the bare window", fmt("%.0f ms", s), fmt("%.0f ms", fb),
           ratioText(s, fb), "<= 1.4x", timed && s / fb <= 1.4);
  printRow("— the manifest's own cost: bare window with it / without (info)", fmt("%.0f ms", fm),
           fmt("%.0f ms", fb), ratioText(fm, fb), "-", true);
  const double sv = median(app.visible), fmv = median(manifest.visible);
  printRow("— visible, before the first paint, against the bare window with the manifest (info)",
           fmt("%.0f ms", sv), fmt("%.0f ms", fmv), ratioText(sv, fmv), "-", true);
  const double h = median(app.hinted);
  printRow("start-up to first hint line (300 ms designed delay)", fmt("%.0f ms", h),
           fmt("%.0f ms", fm), ratioText(h, fm), "<= 1.5x", timed && h / fm <= 1.5);

  const char* privateName = app.fromPagefileUsage
                                ? "private bytes (PagefileUsage; PrivateUsage reads 0)"
                                : "private bytes";
  for (const bool privateBytes : {true, false}) {
    const auto pick = [&](const Series& x) {
      return median(privateBytes ? x.privateMiB : x.workingSetMiB);
    };
    const double mb = pick(bare), mm = pick(manifest), ma = pick(app);
    const bool measured = !app.shown.empty() && mb > 0 && mm > 0 && ma > 0;
    const std::string what =
        std::string("idle memory, ") + (privateBytes ? privateName : "working set");
    printRow(what + ", against the bare window with the manifest", fmt("%.1f MiB", ma),
             fmt("%.1f MiB", mm), ratioText(ma, mm), "<= 1.3x", measured && ma / mm <= 1.3);
    printRow(what + ", against the bare window (info)", fmt("%.1f MiB", ma), fmt("%.1f MiB", mb),
             ratioText(ma, mb), "-", true);
  }
  return failures ? 1 : 0;
}
