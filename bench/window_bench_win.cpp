// The real main window inside this process, driven as the program drives it: lines posted
// from a background thread, language changes, and a component download at full speed.
//   bench_window.exe flood [rounds]       100,000 lines from a background thread
//   bench_window.exe lang [rounds]        language change with 10,000 lines in the log
//   bench_window.exe responsive [MiB]     UI thread's answer time during a download
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "activation/component_download_win.h"
#include "bench/bench_stats.h"
#include "bench/component_server_win.h"
#include "model/lang.h"
#include "model/text_format.h"
#include "model/ui.h"
#include "platform/files_win.h"
#include "platform/text_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"
#include "window/main_window_win.h"

using namespace ta;
using namespace ta::bench;

namespace {

std::wstring textOf(HWND h) {
  std::wstring s(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), static_cast<int>(s.size()))));
  return s;
}

long lineCount(HWND view) { return static_cast<long>(SendMessageW(view, EM_GETLINECOUNT, 0, 0)); }

HWND openWindow() {
  const HWND w = createMainWindow(GetModuleHandleW(nullptr), {},
                                  {.quitOnDestroy = false,
                                   .showCommand = SW_SHOWNORMAL,
                                   .deviceSerial = nullptr,
                                   .taskbarButton = {},
                                   .hearFromLowerIntegrity = {}});
  if (!w) return nullptr;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  runPostedWork();
  return w;
}

// Handles messages and posted work until `done` holds; false after `timeout`.
template <class Pred>
bool pumpUntil(HWND window, Pred done, std::chrono::seconds timeout = std::chrono::seconds(300)) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    PostMessageW(window, WM_NULL, 0, 0);  // keeps GetMessage from blocking
    if (!pumpOneMessage(window)) return false;
  }
  return true;
}

// Every line "] flood-R-i\r\n" of round R once, in order.
int missingLines(const std::wstring& text, int round, int lines) {
  size_t pos = 0;
  int missing = 0;
  for (int i = 0; i < lines; ++i) {
    const std::wstring want =
        L"] flood-" + std::to_wstring(round) + L"-" + std::to_wstring(i) + L"\r\n";
    const size_t at = text.find(want, pos);
    if (at == std::wstring::npos) {
      ++missing;
      continue;
    }
    pos = at + want.size();
  }
  return missing;
}

// The time at which the control first showed `lines` lines, between two observations.
double timeAt(const std::vector<std::pair<double, long>>& seen, long lines) {
  for (size_t i = 1; i < seen.size(); ++i) {
    if (seen[i].second < lines) continue;
    const auto [t0, n0] = seen[i - 1];
    const auto [t1, n1] = seen[i];
    return t0 + (t1 - t0) * double(lines - n0) / double(n1 - n0);
  }
  return -1;
}

// Another thread that asks the window for an answer every 5 ms until stopped, timing each
// answer. The UI thread must keep handling messages until finished() holds.
class Prober {
 public:
  explicit Prober(HWND window)
      : thread_([this, window] {
          while (!stop_) {
            const auto t0 = Clock::now();
            DWORD_PTR r;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
            ms_.push_back(msSince(t0));
            Sleep(5);
          }
          finished_ = true;
        }) {}
  void stop() { stop_ = true; }
  bool finished() const { return finished_; }
  // After finished(): the answer times.
  std::vector<double> join() {
    thread_.join();
    return ms_;
  }

 private:
  std::atomic<bool> stop_{false}, finished_{false};
  std::vector<double> ms_;
  std::thread thread_;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * double(v.size() - 1))];
}

int flood(HWND window, int rounds) {
  constexpr int kLines = 100000;
  const HWND view = GetDlgItem(window, kLogViewId);
  std::vector<double> subjectMs, floorMs, tenthRatio, answerMs;
  int lost = 0;
  for (int r = 0; r < rounds; ++r) {
    SetWindowTextW(view, L"");
    std::vector<std::pair<double, long>> seen{{0.0, 0}};
    Prober prober(window);  // another thread asks the window for answers meanwhile
    const auto t0 = Clock::now();
    std::thread poster([r] {
      for (int i = 0; i < kLines; ++i)
        logMsg("flood-" + std::to_string(r) + "-" + std::to_string(i));
    });
    // A trailing line break leaves one empty line at the end: kLines + 1 when all are shown.
    const bool arrived = pumpUntil(window, [&] {
      const long n = lineCount(view) - 1;
      if (n != seen.back().second) seen.emplace_back(msSince(t0), n);
      return n >= kLines;
    });
    const double took = msSince(t0);
    poster.join();
    prober.stop();
    pumpUntil(window, [&] { return prober.finished(); });
    const std::vector<double> answers = prober.join();
    answerMs.push_back(maxOf(answers));
    const std::wstring text = textOf(view);
    const int missing = arrived ? missingLines(text, r, kLines) : kLines;
    lost += missing;
    const double first = timeAt(seen, kLines / 10);
    const double last = took - timeAt(seen, kLines - kLines / 10);
    subjectMs.push_back(took);
    tenthRatio.push_back(last / first);
    std::printf(
        "round %d: %.0f ms, first tenth %.0f ms, last tenth %.0f ms, %d lost; %zu answers "
        "to another thread, median %.1f ms, max %.1f ms\n",
        r, took, first, last, missing, answers.size(), median(answers), maxOf(answers));

    // The floor: the same final text set in one WM_SETTEXT.
    SetWindowTextW(view, L"");
    const auto f0 = Clock::now();
    SetWindowTextW(view, text.c_str());
    floorMs.push_back(msSince(f0));
  }
  const double s = median(subjectMs), f = median(floorMs), q = median(tenthRatio);
  printRow("100,000 log lines from a background thread (all shown)", fmt("%.0f ms", s),
           fmt("%.0f ms", f), fmt("%.1fx floor", s / f), "none lost", lost == 0);
  printRow("  cost per line, last tenth / first tenth", "-", "-", fmt("%.2fx", q), "<= 2x",
           lost == 0 && q <= 2);
  const double worstAnswer = maxOf(answerMs);
  printRow("  UI answer time to another thread during the flood (max)", fmt("%.0f ms", worstAnswer),
           "-", fmt("%.2fx the flood", worstAnswer / s), "<= 1000 ms", worstAnswer <= 1000);
  return lost ? 1 : 0;
}

void selectLanguage(HWND window, int index) {
  const HWND box = GetDlgItem(window, kLangBoxId);
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(kLangBoxId, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(box));
}

int language(HWND window, int rounds) {
  constexpr int kLines = 10000;
  const HWND view = GetDlgItem(window, kLogViewId);
  SetWindowTextW(view, L"");
  for (int i = 0; i < kLines; ++i)
    logL([i](const Lang& l) {
      return formatText(l.StepProgress, {int64_t{2}, int64_t{5}, std::string_view("Component"),
                                         int64_t{i % 300}, int64_t{300}});
    });
  if (!pumpUntil(window, [&] { return lineCount(view) > kLines; })) return 1;
  const size_t entries = ui::logBook().size();
  std::vector<double> subjectMs, floorMs;
  bool rendered = true;
  for (int r = 0; r <= rounds; ++r) {
    const int lang = 1 + r % (static_cast<int>(langs.size()) - 1);
    auto t0 = Clock::now();
    selectLanguage(window, lang);
    const double s = msSince(t0);
    const std::wstring text = textOf(view);
    // Every entry rendered in the new language (the lines start with its progress text).
    rendered = rendered && lineCount(view) > static_cast<long>(entries) &&
               text.find(widen(formatText(langs[lang].StepProgress,
                                          {int64_t{2}, int64_t{5}, std::string_view("Component"),
                                           int64_t{7}, int64_t{300}}))) != std::wstring::npos;
    t0 = Clock::now();
    SetWindowTextW(view, text.c_str());
    const double f = msSince(t0);
    if (r > 0) {  // the first pair warms caches
      subjectMs.push_back(s);
      floorMs.push_back(f);
    }
  }
  const double s = median(subjectMs), f = median(floorMs);
  printRow("language switch with " + std::to_string(entries) + " log lines", fmt("%.1f ms", s),
           fmt("%.1f ms", f), fmt("%.2fx", s / f), "<= 2x", rendered && s / f <= 2);
  return rendered ? 0 : 1;
}

int responsive(HWND window, int mib) {
  auto started = componentServer(mib);
  if (!started) return 1;
  test::LocalHttpServer& server = *started.value();
  test::FreshFolder folder;
  test::TempDirOverride temp(folder.path());

  // Idle first, for comparison: the same prober for one second with nothing else going on.
  std::vector<double> idle, busy;
  {
    Prober idleProber(window);
    const auto idleEnd = Clock::now() + std::chrono::seconds(1);
    // Idle as the program is: waiting in GetMessage, woken by a timer now and then.
    constexpr UINT_PTR kTick = 77;
    SetTimer(window, kTick, 50, nullptr);
    while (Clock::now() < idleEnd)
      if (!pumpOneMessage(window)) return 1;
    KillTimer(window, kTick);
    idleProber.stop();
    pumpUntil(window, [&] { return idleProber.finished(); });
    idle = idleProber.join();
  }

  std::atomic<bool> done{false};
  bool ok = false;
  double mbps = 0;
  Prober prober(window);
  std::thread download([&] {
    const auto t0 = Clock::now();
    Result<std::string> file = downloadToTemp(server.url("/component.apk"), 1, 1, "bench");
    mbps = mib / (msSince(t0) / 1000);
    ok = file.ok();
    if (file) deleteFile(file.value());
    done = true;
    PostMessageW(window, WM_NULL, 0, 0);
  });
  // The program's own message loop, until the download ends.
  while (!done && pumpOneMessage(window)) {
  }
  download.join();
  prober.stop();
  pumpUntil(window, [&] { return prober.finished(); });
  busy = prober.join();
  std::printf(
      "download %s at %.0f MiB/s; %zu probes during it: median %.2f ms, p99 %.2f ms, "
      "max %.2f ms; idle: median %.2f ms, max %.2f ms\n",
      ok ? "complete" : "FAILED", mbps, busy.size(), median(busy), percentile(busy, 0.99),
      maxOf(busy), median(idle), maxOf(idle));
  const double worst = maxOf(busy);
  printRow("UI answer time during a " + std::to_string(mib) + " MiB download (max)",
           fmt("%.1f ms", worst), fmt("%.1f ms idle", maxOf(idle)),
           fmt("p99 %.1f ms", percentile(busy, 0.99)), "<= 50 ms throughout", ok && worst <= 50);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  const char* mode = argc > 1 ? argv[1] : "";
  const int n = argc > 2 ? std::atoi(argv[2]) : 0;
  const HWND window = openWindow();
  if (!window) return 1;
  int rc = 2;
  if (std::strcmp(mode, "flood") == 0) rc = flood(window, n > 0 ? n : 3);
  if (std::strcmp(mode, "lang") == 0) rc = language(window, n > 0 ? n : 9);
  if (std::strcmp(mode, "responsive") == 0) rc = responsive(window, n > 0 ? n : 256);
  DestroyWindow(window);
  ExitProcess(static_cast<UINT>(rc));  // background work of the program's own is abandoned
}
