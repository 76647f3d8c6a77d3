// Starts the real TirvaActivator.exe and checks its window from outside, through standard window
// messages only, as an automation tool or a screen reader sees it.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "model/lang.h"
#include "platform/text_win.h"
#include "platform/version.h"
#include "test_support/automation_win.h"

namespace ta::uitest {
namespace {

using namespace std::chrono_literals;

std::wstring gProgram;

struct LogLine {
  std::wstring ts, text;
};

// Splits the log view's text into its lines; every line must be "[hh:mm:ss] text\r\n".
std::vector<LogLine> parseLog(const std::wstring& log) {
  static const std::wregex line(L"\\[([0-2][0-9]:[0-5][0-9]:[0-5][0-9])\\] ([^\r\n]*)\r\n");
  std::vector<LogLine> out;
  size_t consumed = 0;
  for (auto it = std::wsregex_iterator(log.begin(), log.end(), line); it != std::wsregex_iterator();
       ++it) {
    if (static_cast<size_t>(it->position()) != consumed) break;  // text between lines
    out.push_back({(*it)[1].str(), (*it)[2].str()});
    consumed += static_cast<size_t>(it->length());
  }
  EXPECT_EQ(consumed, log.size()) << "not a sequence of log lines: " << narrow(log);
  return out;
}

int scaled(int dip, HWND h) {
  const UINT dpi = GetDpiForWindow(h);
  return MulDiv(dip, dpi ? static_cast<int>(dpi) : 96, 96);
}

class MainWindowFromOutside : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program_.started()) << "cannot start " << narrow(gProgram);
    top_ = program_.waitForWindow(10s);
    ASSERT_NE(top_, nullptr) << "no window";
    seenAfter_ = std::chrono::steady_clock::now() - program_.startedAt();
    seenLog_ = textOf(logView());
  }

  HWND logView() {
    auto views = findChildren(top_, L"Edit", ES_MULTILINE);
    return views.size() == 1 ? views[0] : nullptr;
  }
  HWND idField() {
    for (HWND h : findChildren(top_, L"Edit"))
      if (!(GetWindowLongPtrW(h, GWL_STYLE) & ES_MULTILINE)) return h;
    return nullptr;
  }
  HWND langBox() {
    auto boxes = findChildren(top_, L"ComboBox");
    return boxes.size() == 1 ? boxes[0] : nullptr;
  }

  // Waits until the log holds `n` lines.
  std::wstring waitForLogLines(size_t n, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::wstring log;
    do {
      log = textOf(logView());
      size_t lines = 0;
      for (size_t p = log.find(L"\r\n"); p != std::wstring::npos; p = log.find(L"\r\n", p + 2))
        ++lines;
      if (lines >= n) break;
      std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return log;
  }

  // Everything the window shows in `lang` in its state at start (hints logged, no device).
  void expectWindowIn(const Lang& lang, const std::vector<std::wstring>& hintTimes) {
    SCOPED_TRACE(lang.Name);
    EXPECT_EQ(textOf(top_), widen(lang.Title));
    struct Caption {
      const wchar_t* cls;
      std::string text;
      bool enabled;
    };
    const Caption captions[] = {
        {L"Static", lang.LangLabel, true},    {L"Static", lang.Info1, true},
        {L"Static", lang.Info2, true},        {L"Static", "v" TA_VERSION, true},
        {L"Static", lang.NoDevice, true},     {L"Static", "Android ID:", true},
        {L"Button", lang.Device, true},       {L"Button", lang.Activation, true},
        {L"Button", lang.Log, true},          {L"Button", lang.Connect, true},
        {L"Button", lang.ActivateBtn, false}, {L"Button", lang.UninstallBtn, false},
    };
    for (const Caption& c : captions) {
      const HWND h = findChild(top_, c.cls, widen(c.text));
      ASSERT_NE(h, nullptr) << "no control with the text " << c.text;
      EXPECT_EQ(IsWindowEnabled(h) != 0, c.enabled) << c.text;
    }
    for (const char* group : {lang.Device, lang.Activation, lang.Log})
      EXPECT_EQ(
          GetWindowLongPtrW(findChild(top_, L"Button", widen(group)), GWL_STYLE) & BS_TYPEMASK,
          BS_GROUPBOX)
          << group;

    ASSERT_NE(idField(), nullptr);
    EXPECT_EQ(textOf(idField()), L"");
    const auto bars = findChildren(top_, PROGRESS_CLASSW);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(SendMessageW(bars[0], PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(SendMessageW(bars[0], PBM_GETRANGE, FALSE, 0), 100);

    const std::vector<LogLine> lines = parseLog(textOf(logView()));
    ASSERT_EQ(lines.size(), hintTimes.size());
    const char* hints[] = {lang.Hint1, lang.Hint2};
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].ts, hintTimes[i]);
      EXPECT_EQ(lines[i].text, widen(hints[i]));
    }
  }

  RunningProgram program_{gProgram};
  HWND top_ = nullptr;
  std::chrono::steady_clock::duration seenAfter_{};
  std::wstring seenLog_;
};

TEST_F(MainWindowFromOutside, ShowsTheEnglishWindowAsBuilt) {
  EXPECT_EQ(textOf(top_), L"Tirva N6 — Activator v1.6");
  const HWND box = langBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(box, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  ASSERT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(kLangCount));
  const wchar_t* names[] = {L"English",       L"Türkçe",  L"Deutsch", L"Français", L"Қазақ",
                            L"Bahasa Melayu", L"Español", L"中文",    L"Русский"};
  for (int i = 0; i < 9; ++i) {
    wchar_t item[64] = {};
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, names[i]);
  }
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 0);

  const HWND log = logView();
  ASSERT_NE(log, nullptr);
  const LONG_PTR logStyle = GetWindowLongPtrW(log, GWL_STYLE);
  EXPECT_TRUE(logStyle & ES_READONLY);
  EXPECT_TRUE(logStyle & WS_VSCROLL);
  EXPECT_EQ(GetWindowLongPtrW(idField(), GWL_STYLE) & ES_READONLY, ES_READONLY);

  const std::wstring log2 = waitForLogLines(2);
  const auto lines = parseLog(log2);
  ASSERT_EQ(lines.size(), 2u);
  expectWindowIn(langs[0], {lines[0].ts, lines[1].ts});
}

TEST_F(MainWindowFromOutside, LogsTheTwoHintsAbout300msAfterStart) {
  // The greeting comes from a 300 ms timer set at the program's start; a window seen well before
  // that must still have an empty log.
  if (seenAfter_ < 250ms) {
    EXPECT_EQ(seenLog_, L"");
  }
  const std::wstring log = waitForLogLines(2);
  const auto after = std::chrono::steady_clock::now() - program_.startedAt();
  EXPECT_GE(after, 300ms);
  EXPECT_LT(after, 5s);

  std::printf(
      "[ measure  ] window shown %lld ms after CreateProcess, hints in the log %lld ms\n",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(seenAfter_).count()),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(after).count()));

  const std::vector<LogLine> lines = parseLog(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, L"Connect the Tirva N6 head unit via USB and click “Connect”.");
  EXPECT_EQ(lines[1].text, L"Make sure USB debugging is enabled in the head unit settings.");

  // Time stamps are the local time of day at which the lines were added.
  SYSTEMTIME now;
  GetLocalTime(&now);
  const int nowSec = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
  for (const LogLine& l : lines) {
    const int sec = std::stoi(l.ts.substr(0, 2)) * 3600 + std::stoi(l.ts.substr(3, 2)) * 60 +
                    std::stoi(l.ts.substr(6, 2));
    const int diff = (nowSec - sec + 86400) % 86400;
    EXPECT_LE(diff, 5) << narrow(l.ts);
  }
}

TEST_F(MainWindowFromOutside, EveryLanguageRelabelsTheWindowAndRerendersTheLog) {
  const auto lines = parseLog(waitForLogLines(2));
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::wstring> times = {lines[0].ts, lines[1].ts};
  const HWND box = langBox();
  ASSERT_NE(box, nullptr);
  const std::vector<HWND> controls = childrenOf(top_);

  for (int index : {2, 1, 3, 4, 5, 6, 7, 8, 0, 8}) {
    selectItem(box, index);
    expectWindowIn(langs[static_cast<size_t>(index)], times);
  }
  EXPECT_EQ(childrenOf(top_), controls) << "controls were created anew";
  // Russian is current; a notification without a selection changes nothing.
  selectItem(box, -1);
  expectWindowIn(langs[8], times);
  EXPECT_EQ(textOf(top_), L"Тирва N6 — Активатор v1.6");

  selectItem(box, 2);
  EXPECT_EQ(textOf(top_), L"Tirva N6 — Aktivator v1.6");
}

TEST_F(MainWindowFromOutside, KeepsItsMinimumSizeAndGivesExtraHeightToTheLog) {
  RECT client, outer;
  SetWindowPos(top_, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(top_, &client);
  GetWindowRect(top_, &outer);
  // 640 x 560, or as much of it as the work area holds.
  const RECT work = workAreaOf(top_);
  const int frameW = outer.right - outer.left - client.right;
  const int frameH = outer.bottom - outer.top - client.bottom;
  EXPECT_GE(client.right, std::min<int>(scaled(640, top_), work.right - work.left - frameW));
  EXPECT_GE(client.bottom, std::min<int>(scaled(560, top_), work.bottom - work.top - frameH));

  const HWND device = findChild(top_, L"Button", L"Device");
  const HWND activation = findChild(top_, L"Button", L"Activation");
  const HWND connect = findChild(top_, L"Button", L"Connect");
  const HWND log = logView();
  ASSERT_TRUE(device && activation && connect && log);
  auto rectOf = [](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  };
  const RECT window = rectOf(top_), deviceBefore = rectOf(device), logBefore = rectOf(log),
             activationBefore = rectOf(activation), connectBefore = rectOf(connect);

  // Grow within what the screen allows a window (a small virtual screen at a high DPI).
  const int dw = std::min<int>(100, GetSystemMetrics(SM_CXMAXTRACK) - (window.right - window.left));
  const int dh = std::min<int>(200, GetSystemMetrics(SM_CYMAXTRACK) - (window.bottom - window.top));
  ASSERT_GT(dw, 10);
  ASSERT_GT(dh, 10);
  SetWindowPos(top_, nullptr, 0, 0, window.right - window.left + dw,
               window.bottom - window.top + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT deviceAfter = rectOf(device), logAfter = rectOf(log),
             activationAfter = rectOf(activation), connectAfter = rectOf(connect);
  EXPECT_EQ(logAfter.bottom - logAfter.top, logBefore.bottom - logBefore.top + dh);
  EXPECT_EQ(logAfter.right - logAfter.left, logBefore.right - logBefore.left + dw);
  EXPECT_EQ(deviceAfter.bottom - deviceAfter.top, deviceBefore.bottom - deviceBefore.top);
  EXPECT_EQ(deviceAfter.right - deviceAfter.left, deviceBefore.right - deviceBefore.left + dw);
  EXPECT_EQ(activationAfter.bottom - activationAfter.top,
            activationBefore.bottom - activationBefore.top);
  // The Connect button keeps its width and stays at the right edge.
  EXPECT_EQ(connectAfter.right - connectAfter.left, connectBefore.right - connectBefore.left);
  EXPECT_EQ(connectAfter.right, connectBefore.right + dw);
}

// As opened and when made as small as it goes, the window lies inside the work area of its
// monitor and every control is whole, also on a small screen at a large scale: tests/ui/
// small_screen.sh runs this on a 1280 x 720 screen at 120 and 144 DPI, where the declared
// 640 x 560 does not fit, and the log gives up height instead of the window leaving the screen.
TEST_F(MainWindowFromOutside, FitsTheWorkAreaOfItsMonitorAsOpenedAndAtItsSmallest) {
  // The scale the run was set up for: a wrong set-up must not pass as a test at 96 DPI.
  const UINT dpi = GetDpiForSystem();
  if (const char* want = std::getenv("TA_EXPECT_DPI")) {
    ASSERT_EQ(dpi, std::stoul(want));
  }
  waitForLogLines(2);
  const RECT work = workAreaOf(top_);
  const HWND log = logView();
  ASSERT_NE(log, nullptr);

  auto expectFitting = [&](const char* when) {
    SCOPED_TRACE(when);
    RECT window;
    GetWindowRect(top_, &window);
    EXPECT_TRUE(window.left >= work.left && window.top >= work.top && window.right <= work.right &&
                window.bottom <= work.bottom)
        << "window (" << window.left << ", " << window.top << ")-(" << window.right << ", "
        << window.bottom << "), work area (" << work.left << ", " << work.top << ")-(" << work.right
        << ", " << work.bottom << ")";
    for (const std::string& fault : cutOffControls(top_)) ADD_FAILURE() << fault;
    // Buttons keep their whole height (at least 25 device-independent pixels), so at this scale.
    int buttons = 0;
    for (HWND h : findChildren(top_, L"Button")) {
      if ((GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX) continue;
      ++buttons;
      RECT r;
      GetWindowRect(h, &r);
      EXPECT_GE(r.bottom - r.top, MulDiv(25, static_cast<int>(dpi), 96)) << narrow(textOf(h));
    }
    EXPECT_EQ(buttons, 3);
    // The log still shows three lines.
    const auto yOf = [&](LRESULT charIndex) {
      return static_cast<short>(
          HIWORD(SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(charIndex), 0)));
    };
    const int lineHeight = yOf(SendMessageW(log, EM_LINEINDEX, 1, 0)) - yOf(0);
    RECT view;
    GetClientRect(log, &view);
    EXPECT_GT(lineHeight, 0);
    EXPECT_GE(view.bottom, 3 * lineHeight);
  };
  expectFitting("as opened");
  SetWindowPos(top_, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  expectFitting("at its smallest");
  // Every language's captions, at the smallest size each allows.
  for (int index = 1; index <= static_cast<int>(kLangCount); ++index) {
    const Lang& lang = langs[static_cast<size_t>(index) % kLangCount];
    selectItem(langBox(), index % static_cast<int>(kLangCount));
    SetWindowPos(top_, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectFitting(lang.Name);
  }

  // The program runs at the scale asked for: its window has the declared width at that scale.
  RECT client;
  GetClientRect(top_, &client);
  EXPECT_GE(client.right,
            std::min<int>(MulDiv(640, static_cast<int>(dpi), 96), work.right - work.left - 20));
  std::printf("[ measure  ] at %u DPI in a work area of %ld x %ld: client area %ld x %ld\n", dpi,
              work.right - work.left, work.bottom - work.top, client.right, client.bottom);
}

TEST_F(MainWindowFromOutside, WrapsLongLogLinesInsteadOfScrollingSideways) {
  const HWND log = logView();
  ASSERT_NE(log, nullptr);
  const LONG_PTR style = GetWindowLongPtrW(log, GWL_STYLE);
  EXPECT_FALSE(style & WS_HSCROLL);
  EXPECT_FALSE(style & ES_AUTOHSCROLL);

  waitForLogLines(2);
  // Two short English lines and the empty line after the last line break.
  EXPECT_EQ(SendMessageW(log, EM_GETLINECOUNT, 0, 0), 3);
  // The German second hint is longer than the view is wide: it takes two rows.
  selectItem(langBox(), 2);
  EXPECT_GT(SendMessageW(log, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(parseLog(textOf(log)).size(), 2u);
}

// Live-region events of the program, seen by an out-of-context hook as a screen reader sees them,
// with the text of the control at the moment the hook ran.
struct Announcements {
  static inline std::vector<std::pair<HWND, std::wstring>> seen;
  static void CALLBACK onEvent(HWINEVENTHOOK, DWORD, HWND h, LONG, LONG, DWORD, DWORD) {
    seen.push_back({h, shownText(h)});
  }
  HWINEVENTHOOK hook;
  explicit Announcements(DWORD pid) {
    seen.clear();
    hook = SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                           onEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
  }
  ~Announcements() { UnhookWinEvent(hook); }
  // Handles the hook's messages until `done` holds for what was seen.
  template <class Pred>
  bool pumpUntil(Pred done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(seen)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
};

bool sawText(const std::vector<std::pair<HWND, std::wstring>>& seen, const std::wstring& text) {
  for (const auto& [h, t] : seen)
    if (t == text) return true;
  return false;
}

class KeysAndReaders : public MainWindowFromOutside {
 protected:
  void SetUp() override {
    MainWindowFromOutside::SetUp();
    if (HasFatalFailure()) return;
    waitForLogLines(2);
    SetForegroundWindow(top_);
    ASSERT_TRUE(within(5s, [&] { return GetForegroundWindow() == top_; }));
    connect_ = findChild(top_, L"Button", L"Connect");
    status_ = findChild(top_, L"Static", L"Not connected");
    ASSERT_TRUE(connect_ && status_);
  }
  HWND button(const char* caption) { return findChild(top_, L"Button", widen(caption)); }
  HWND connect_ = nullptr, status_ = nullptr;
};

// Before: no control had the focus at start; Tab stayed in the log once it had the focus (it was
// no tab stop, so Tab never reached it); Escape in the log closed the window; Space on Connect
// left the focus on the disabled button, where no key did anything.
TEST_F(KeysAndReaders, TheFocusStartsOnConnectTabCyclesAndIsNeverLost) {
  EXPECT_EQ(focusIn(top_), connect_) << "the focus at start";
  // Tab order with Install and Remove disabled: Connect, the ID field, the log, the language
  // box, and round again; Shift+Tab goes back.
  const std::vector<HWND> forward = {idField(), logView(), langBox(), connect_};
  for (HWND want : forward) {
    press({VK_TAB});
    EXPECT_EQ(focusIn(top_), want) << narrow(classOf(want));
  }
  press({VK_SHIFT, VK_TAB});
  EXPECT_EQ(focusIn(top_), langBox());
  press({VK_SHIFT, VK_TAB});
  EXPECT_EQ(focusIn(top_), logView());
  // Ctrl+A and Escape in the log: the whole log selected, the window still there.
  press({VK_CONTROL, 'A'});
  DWORD start = 1, end = 0;
  SendMessageW(logView(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, static_cast<DWORD>(textOf(logView()).size()));
  press({VK_CONTROL, 'C'});
  std::wstring copied;
  if (OpenClipboard(nullptr)) {
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      copied = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
  }
  EXPECT_EQ(copied, textOf(logView())) << "Ctrl+C in the log";
  press({VK_ESCAPE});
  EXPECT_TRUE(IsWindow(top_)) << "Escape closed the window";
  EXPECT_FALSE(program_.waitForExit(300ms)) << "Escape ended the program";
  // Enter in the log presses the default button, Connect (no unit is identified): the focus waits
  // on the log while Connect runs and comes back to Connect when it has failed (no unit here).
  // Enter in the log presses the default button, Connect (no unit is identified). The focus
  // stays where the user had it, on the log.
  const auto connects = [&] {
    size_t n = 0;
    for (const LogLine& l : parseLog(textOf(logView()))) n += l.text == L"Searching for devices...";
    return n;
  };
  press({VK_RETURN});
  ASSERT_TRUE(within(60s, [&] { return connects() == 1 && IsWindowEnabled(connect_); }))
      << "Enter did not Connect";
  EXPECT_EQ(focusIn(top_), logView());
  // Space on the focused Connect: the focus waits on the log while Connect runs, and comes back
  // to Connect when it has failed (no unit here; it fails within milliseconds, too fast to see
  // the waiting focus from outside).
  press({VK_SHIFT, VK_TAB});
  press({VK_SHIFT, VK_TAB});
  ASSERT_EQ(focusIn(top_), connect_);
  press({VK_SPACE});
  ASSERT_TRUE(within(60s, [&] { return connects() == 2 && IsWindowEnabled(connect_); }))
      << "Space did not Connect";
  EXPECT_TRUE(within(2s, [&] { return focusIn(top_) == connect_; }));
  press({VK_TAB});
  EXPECT_EQ(focusIn(top_), idField()) << "the keys work on after the task";
}

// Tab into the log leaves its selection as it was: none on the first visit, the user's own part
// after Tab has gone round the window. Before: the dialog keys selected the whole log each time
// Tab reached it (the edit control's DLGC_HASSETSEL), and it stayed highlighted.
TEST_F(KeysAndReaders, TabIntoTheLogKeepsItsSelection) {
  const HWND log = logView();
  const auto selection = [&] {
    DWORD start = 0, end = 0;
    SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::pair{start, end};
  };
  ASSERT_GT(textOf(log).size(), 12u);
  // Connect, the ID field, the log.
  press({VK_TAB});
  press({VK_TAB});
  ASSERT_EQ(focusIn(top_), log);
  const auto [start, end] = selection();
  EXPECT_EQ(start, end) << "the first Tab into the log selected text";
  // A part selected, and Tab round the window (the language box, Connect, the ID field) back to
  // the log; Shift+Tab from the language box back to it.
  SendMessageW(log, EM_SETSEL, 5, 12);
  for (int i = 0; i < 4; ++i) press({VK_TAB});
  ASSERT_EQ(focusIn(top_), log);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{5, 12}));
  press({VK_TAB});
  press({VK_SHIFT, VK_TAB});
  ASSERT_EQ(focusIn(top_), log);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{5, 12}));
}

// Alt+letter: the letter each caption has underlined; Alt+L reaches the language box through its
// label, and Alt+C presses Connect. Before: no access keys at all.
TEST_F(KeysAndReaders, AccessKeysReachTheLanguageBoxAndPressConnect) {
  EXPECT_EQ(textOf(connect_), L"&Connect");
  EXPECT_EQ(textOf(button(langs[0].ActivateBtn)), L"&Install");
  EXPECT_EQ(textOf(button(langs[0].UninstallBtn)), L"&Remove");
  press({VK_MENU, 'L'});
  EXPECT_EQ(focusIn(top_), langBox());
  press({VK_MENU, 'C'});
  EXPECT_TRUE(within(60s, [&] {
    return textOf(logView()).find(L"Searching for devices...") != std::wstring::npos &&
           IsWindowEnabled(connect_);
  })) << "Alt+C did not Connect";
  // Chinese captions have no letter with two cases: no access key, and no caption changed.
  selectItem(langBox(), 7);
  EXPECT_EQ(textOf(button(langs[7].Connect)), widen(langs[7].Connect));
  selectItem(langBox(), 8);
  EXPECT_EQ(shownText(button(langs[8].Connect)), widen(langs[8].Connect));
  EXPECT_NE(textOf(button(langs[8].Connect)), widen(langs[8].Connect));
}

// Escape closes nothing, Alt+F4 closes the window at once and the program ends.
TEST_F(KeysAndReaders, AltF4ClosesTheProgramAtOnceEscapeDoesNot) {
  press({VK_ESCAPE});
  EXPECT_FALSE(program_.waitForExit(300ms));
  press({VK_MENU, VK_F4});
  EXPECT_TRUE(program_.waitForExit(5s)) << "Alt+F4 did not end the program";
}

// Work that ends while another program is in front leaves the front and that program's focus
// alone; back in the window, the focus is where the task left it for the user (Connect after a
// failed Connect). FlashWindowEx calls the user back meanwhile: Wine has no window manager to
// show it, so that is Windows' alone to show.
TEST_F(KeysAndReaders, WorkEndingInTheBackgroundTakesNoFocusFromAnotherProgram) {
  const HWND other =
      CreateWindowExW(0, L"EDIT", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                      200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  SetFocus(other);
  ASSERT_TRUE(within(5s, [&] { return GetForegroundWindow() == other; }));
  const size_t before = textOf(logView()).size();
  PostMessageW(connect_, BM_CLICK, 0, 0);
  ASSERT_TRUE(within(60s, [&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return textOf(logView()).size() > before && IsWindowEnabled(connect_);
  }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(GetForegroundWindow(), other);
  EXPECT_EQ(GetFocus(), other);
  SetForegroundWindow(top_);
  ASSERT_TRUE(within(5s, [&] { return GetForegroundWindow() == top_; }));
  EXPECT_TRUE(within(2s, [&] { return focusIn(top_) == connect_; }));
  DestroyWindow(other);
}

// Each status change and each outcome line of a Connect raises a live-region event that an
// out-of-context hook sees (a screen reader's way). Wine delivers the program's NotifyWinEvent to
// such a hook, but it has no live-region property (IAccPropServices answers E_NOTIMPL) and no
// UiaRaiseNotificationEvent, so what a reader would say of them Windows alone can show. Before:
// no event at all.
// Where the system has UI Automation notifications (Windows 10 1709 and later) an outcome line
// goes to screen readers as one (UiaRaiseNotificationEvent), which only a UI Automation client
// hears: there the hook must not hear it as well (one announcement, not two). Wine and older
// Windows have no such call: there the line comes as the hidden live region's change.
bool systemRaisesNotifications() {
  const HMODULE uia =
      LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return uia && GetProcAddress(uia, "UiaRaiseNotificationEvent");
}

TEST_F(KeysAndReaders, AHookSeesEveryStatusChangeAndOutcomeLineAnnounced) {
  const bool notifications = systemRaisesNotifications();
  DWORD pid = 0;
  GetWindowThreadProcessId(top_, &pid);
  Announcements heard(pid);
  press({VK_SPACE});
  // Connecting, the error, and (without notifications) the outcome line.
  const size_t expected = notifications ? 2 : 3;
  const bool ended = heard.pumpUntil(
      [&](const auto& seen) {
        return IsWindowEnabled(connect_) && sawText(seen, L"Connection error") &&
               seen.size() >= expected;
      },
      60s);
  std::wstring all;
  for (const auto& [h, t] : Announcements::seen) all += L"[" + t + L"] ";
  ASSERT_TRUE(ended) << narrow(all);
  size_t onStatus = 0;
  for (const auto& [h, t] : Announcements::seen) onStatus += h == status_;
  EXPECT_GE(onStatus, 2u) << "Connecting and the error: " << narrow(all);
  // The outcome line of a Connect that found nothing (adb cannot be had here): its failure line.
  const std::vector<LogLine> lines = parseLog(textOf(logView()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(sawText(Announcements::seen, lines.back().text), !notifications) << narrow(all);
}

}  // namespace
}  // namespace ta::uitest

int main(int argc, char** argv) {
  // Window rectangles in physical pixels, as the program (per-monitor aware) has them.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  ::testing::InitGoogleTest(&argc, argv);
  ta::uitest::gProgram = ta::uitest::programPath(argc, argv);
  return RUN_ALL_TESTS();
}
