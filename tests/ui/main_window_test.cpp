// The main window inside the test process: the posting rule on the UI thread, the log view's
// appends, language changes with a known device, DPI changes, a flood of posted lines, and the
// font faces that show the nine languages.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "activation/step_runner.h"
#include "device/device_state.h"
#include "model/lang.h"
#include "model/ui.h"
#include "platform/handle_win.h"
#include "platform/text_win.h"
#include "test_support/automation_win.h"
#include "window/contrast_win.h"
#include "window/fonts_win.h"
#include "window/main_window_win.h"
#include "window/message_filter_win.h"
#include "window/taskbar_win.h"
#include "window/windows_version_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::wstring textOf(HWND h) {
  std::wstring s(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), static_cast<int>(s.size()))));
  return s;
}

// Handles messages and posted work until `done` holds or `timeout` passes.
template <class Pred>
bool pumpUntil(HWND window, Pred done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    // Keep GetMessage from blocking when nothing is queued.
    PostMessageW(window, WM_NULL, 0, 0);
    if (!pumpOneMessage(window)) return false;
  }
  return true;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { curLang.store(&langs[0]); }

  // Builds the window with the fixture's click handlers and handles what its start queued.
  void open(std::function<std::unique_ptr<TaskbarButton>(HWND)> taskbarButton = {},
            std::function<bool(HWND, UINT)> hear = {}) {
    window_ = createMainWindow(GetModuleHandleW(nullptr), handlers_,
                               {.quitOnDestroy = false,
                                .showCommand = SW_HIDE,
                                .deviceSerial = deviceSerial,
                                .taskbarButton = std::move(taskbarButton),
                                .hearFromLowerIntegrity = std::move(hear)});
    ASSERT_NE(window_, nullptr);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    runPostedWork();
  }

  void TearDown() override {
    if (window_) DestroyWindow(window_);
    ui::runPosted();  // drop what a test left queued
    curLang.store(&langs[0]);
  }

  HWND item(int id) const { return GetDlgItem(window_, id); }
  void selectLanguage(int index) {
    SendMessageW(item(kLangBoxId), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kLangBoxId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(item(kLangBoxId)));
  }
  std::wstring log() const { return textOf(GetDlgItem(window_, kLogViewId)); }

  ClickHandlers handlers_;
  HWND window_ = nullptr;
};

// The name a screen reader reads for a control: its accessible object's name (oleacc).
std::wstring accessibleName(HWND h) {
  IAccessible* acc = nullptr;
  // IID_IAccessible, written out.
  static constexpr GUID kIAccessible = {
      0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  const HRESULT hr = AccessibleObjectFromWindow(h, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                                reinterpret_cast<void**>(&acc));
  if (FAILED(hr)) return L"<no accessible object " + std::to_wstring(hr) + L">";
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::wstring out = L"<no name>";
  if (acc->get_accName(self, &name) == S_OK && name) out = name;
  SysFreeString(name);
  acc->Release();
  return out;
}

// What an accessibility client (oleacc) reads for each control, as Wine and Windows name a
// control: its own text, or the static just before it in the window order. Before: the log and
// the progress bar read "Android ID:", and the status dot read as the character "\u25CF".
TEST_F(MainWindowTest, AScreenReaderReadsTheNameASightedUserReads) {
  ASSERT_NO_FATAL_FAILURE(open());
  for (int index : {0, 2}) {
    const Lang& lang = langs[static_cast<size_t>(index)];
    SCOPED_TRACE(lang.Name);
    selectLanguage(index);
    EXPECT_EQ(accessibleName(item(kLogViewId)), widen(lang.Log));
    EXPECT_EQ(accessibleName(item(kProgressId)), widen(lang.Activation));
    EXPECT_EQ(accessibleName(item(kAndroidIdFieldId)), L"Android ID:");
    EXPECT_EQ(accessibleName(item(kConnectId)), widen(lang.Connect));
    EXPECT_EQ(accessibleName(item(kInstallId)), widen(lang.ActivateBtn));
    EXPECT_EQ(accessibleName(item(kRemoveId)), widen(lang.UninstallBtn));
    EXPECT_EQ(accessibleName(item(kStatusTextId)), widen(lang.NoDevice));
  }
  // The dot is drawn: its static has no text, and no control reads as its character.
  EXPECT_EQ(textOf(item(kStatusDotId)), L"");
  for (HWND h : uitest::childrenOf(window_)) EXPECT_NE(accessibleName(h), L"\u25CF");
}

// Records what the window asks of its taskbar button.
class RecordedTaskbarButton final : public TaskbarButton {
 public:
  explicit RecordedTaskbarButton(std::vector<std::string>& calls) : calls_(calls) {}
  void show(const TaskbarProgress& p) override {
    static const char* const modes[] = {"none", "indeterminate", "normal", "error"};
    calls_.push_back(std::string(modes[static_cast<int>(p.mode)]) + " " + std::to_string(p.done) +
                     "/" + std::to_string(p.total));
  }

 private:
  std::vector<std::string>& calls_;
};

// The window carries out the model's taskbar states (WorkProgress, tested natively), only once
// the shell has said that the button exists, and takes a new button after Explorer restarts.
// Before: no taskbar progress at all. Under Wine the shell's ITaskbarList3 calls succeed but
// Xvfb has no taskbar to show them, and no TaskbarButtonCreated comes: the message is sent here
// as the shell sends it.
TEST_F(MainWindowTest, TheTaskbarButtonShowsTheWorkOnceTheShellHasMadeIt) {
  std::vector<std::string> calls;
  int made = 0;
  ASSERT_NO_FATAL_FAILURE(open([&](HWND) -> std::unique_ptr<TaskbarButton> {
    ++made;
    return std::make_unique<RecordedTaskbarButton>(calls);
  }));
  handlers_.onActivate = [] {};
  const UINT created = RegisterWindowMessageW(L"TaskbarButtonCreated");
  const auto settle = [&] { pumpUntil(window_, [] { return ui::runPosted() == 0; }); };

  reportWork([](WorkProgress& w) { w.flowStarted(); });
  settle();
  EXPECT_EQ(made, 0) << "the button was taken before the shell made it";
  SendMessageW(window_, created, 0, 0);
  reportWork([](WorkProgress& w) { w.stepsKnown(2); });
  reportWork([](WorkProgress& w) { w.stepBytes(50, 100); });
  settle();
  reportWork([](WorkProgress& w) { w.flowEnded(false); });
  settle();
  SendMessageW(item(kInstallId), BM_CLICK, 0, 0);  // the next click ends the red state
  settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"indeterminate 0/0", "normal 0/2000",
                                             "normal 499/2000", "error 499/2000", "none 0/0"}));
  // Explorer restarted: a new button, shown the state of the moment.
  reportWork([](WorkProgress& w) { w.flowStarted(); });
  settle();
  SendMessageW(window_, created, 0, 0);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(calls.back(), "indeterminate 0/0");
  reportWork([](WorkProgress& w) { w.flowEnded(true); });
  settle();
  EXPECT_EQ(calls.back(), "none 0/0");
}

// The shell's own button under Wine: ITaskbarList3 is there and takes every state.
TEST_F(MainWindowTest, TheShellsTaskbarButtonTakesEveryState) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::unique_ptr<TaskbarButton> button = shellTaskbarButton(window_);
  ASSERT_NE(button, nullptr);
  for (TaskbarMode mode :
       {TaskbarMode::Indeterminate, TaskbarMode::Normal, TaskbarMode::Error, TaskbarMode::None})
    button->show({mode, 3, 4});
}

// This test program started again at the low integrity level, with `args`: its exit code, or
// the error that kept it from starting (as a negative number). A process lowers its own token's
// level without any privilege, and CreateProcessAsUser takes such a token of the caller's.
long long runAtLowIntegrity(const std::wstring& args) {
  HANDLE own = nullptr, low = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(),
                        TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT | TOKEN_ASSIGN_PRIMARY,
                        &own))
    return -static_cast<long long>(GetLastError());
  const bool duplicated =
      DuplicateTokenEx(own, 0, nullptr, SecurityImpersonation, TokenPrimary, &low) != 0;
  CloseHandle(own);
  if (!duplicated) return -static_cast<long long>(GetLastError());
  UniqueHandle token(low);
  SID_IDENTIFIER_AUTHORITY label = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID lowSid = nullptr;
  if (!AllocateAndInitializeSid(&label, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0, 0,
                                &lowSid))
    return -static_cast<long long>(GetLastError());
  TOKEN_MANDATORY_LABEL level{};
  level.Label.Attributes = SE_GROUP_INTEGRITY;
  level.Label.Sid = lowSid;
  const bool lowered = SetTokenInformation(token.get(), TokenIntegrityLevel, &level,
                                           sizeof level + GetLengthSid(lowSid)) != 0;
  FreeSid(lowSid);
  if (!lowered) return -static_cast<long long>(GetLastError());

  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  std::wstring command = L"\"" + self + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessAsUserW(token.get(), self.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                            nullptr, nullptr, &si, &pi))
    return -static_cast<long long>(GetLastError());
  CloseHandle(pi.hThread);
  const UniqueHandle child(pi.hProcess);
  DWORD code = 0;
  if (WaitForSingleObject(child.get(), 30000) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.get(), &code))
    return -static_cast<long long>(WAIT_TIMEOUT);
  return code;
}

// Run as administrator, the window has a high integrity level and Explorer a lower one: User
// Interface Privilege Isolation lets no registered message of Explorer's through unless the
// window allows it. The window allows the one it listens for, TaskbarButtonCreated, and it
// arrives from a process of the low integrity level: on Windows that process's post is refused
// (ERROR_ACCESS_DENIED, its exit code here) without the window's allowance, even for a window of
// the medium level. Wine has no integrity levels: it lowers the token and starts the process but
// delivers every message, and ChangeWindowMessageFilterEx answers TRUE without a filter (its
// CHANGEFILTERSTRUCT comes back untouched, measured), so there only the window's request and the
// post's arrival are seen. Before: no allowance, and no taskbar progress ever for an elevated
// window.
TEST_F(MainWindowTest, TheShellsRegisteredMessageIsLetThroughFromALowerIntegrityLevel) {
  std::vector<UINT> allowed;
  std::vector<std::string> calls;
  int made = 0;
  ASSERT_NO_FATAL_FAILURE(open(
      [&](HWND) -> std::unique_ptr<TaskbarButton> {
        ++made;
        return std::make_unique<RecordedTaskbarButton>(calls);
      },
      [&](HWND h, UINT message) {
        allowed.push_back(message);
        return hearFromLowerIntegrity(h, message);
      }));
  const UINT created = RegisterWindowMessageW(L"TaskbarButtonCreated");
  EXPECT_EQ(allowed, std::vector<UINT>{created}) << "every registered message the window hears";
  EXPECT_TRUE(hearFromLowerIntegrity(window_, created));

  reportWork([](WorkProgress& w) { w.flowStarted(); });
  pumpUntil(window_, [] { return ui::runPosted() == 0; });
  const long long posted =
      runAtLowIntegrity(L"--post " + std::to_wstring(reinterpret_cast<UINT_PTR>(window_)) + L" " +
                        std::to_wstring(created));
  EXPECT_EQ(posted, 0) << "the low-level process's post failed";
  EXPECT_TRUE(pumpUntil(
      window_, [&] { return made == 1; }, 5s))
      << "the message never arrived";
  EXPECT_EQ(calls, std::vector<std::string>{"indeterminate 0/0"});
}

// A top-level window that uses the common controls must forward WM_SYSCOLORCHANGE to them, or
// they keep the old system colours after a switch to a high-contrast theme (Microsoft's
// WM_SYSCOLORCHANGE page). Before: the progress bar never heard of it.
TEST_F(MainWindowTest, TheControlsHearOfNewSystemColours) {
  ASSERT_NO_FATAL_FAILURE(open());
  const auto count = [](HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                        DWORD_PTR heard) -> LRESULT {
    if (msg == WM_SYSCOLORCHANGE) ++*reinterpret_cast<int*>(heard);
    return DefSubclassProc(h, msg, wp, lp);
  };
  const int ids[] = {kProgressId, kLangBoxId, kConnectId, kLogViewId};
  int heard[std::size(ids)] = {};
  for (size_t i = 0; i < std::size(ids); ++i)
    ASSERT_TRUE(SetWindowSubclass(item(ids[i]), count, 1, reinterpret_cast<DWORD_PTR>(&heard[i])));
  SendMessageW(window_, WM_SYSCOLORCHANGE, 0, 0);
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(heard[i], 1) << "control " << ids[i];
    RemoveWindowSubclass(item(ids[i]), count, 1);
  }
}

// The colour a static's text is drawn in: the dot's (drawn by the window) or the version
// label's (WM_CTLCOLORSTATIC), on a memory device context.
COLORREF dotColour(HWND window, HWND dot) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 40, 40);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_STATIC;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(dot));
  item.hwndItem = dot;
  item.hDC = dc;
  item.rcItem = {0, 0, 40, 40};
  SendMessageW(window, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  // The glyph's inside: the pixel farthest from the background (its edges are blended).
  const COLORREF background = GetPixel(dc, 39, 0);
  COLORREF found = background;
  int farthest = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      const int d = std::abs(GetRValue(c) - GetRValue(background)) +
                    std::abs(GetGValue(c) - GetGValue(background)) +
                    std::abs(GetBValue(c) - GetBValue(background));
      if (d > farthest) farthest = d, found = c;
    }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return found;
}

COLORREF labelColour(HWND window, HWND label) {
  HDC dc = CreateCompatibleDC(nullptr);
  SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(label));
  const COLORREF c = GetTextColor(dc);
  DeleteDC(dc);
  return c;
}

// Outside high contrast the window draws the dot and the version label in their fixed colours,
// and it reads the theme again on WM_SYSCOLORCHANGE; in a high-contrast theme both take the
// theme's colours. Before: the fixed greys in every theme. Wine does not keep the high-contrast
// flag (SPI_SETHIGHCONTRAST is answered, SPI_GETHIGHCONTRAST reads it off again), so the window
// cannot be put into a high-contrast theme here: the theme's colours are checked on the choice
// the window draws with.
TEST_F(MainWindowTest, AHighContrastThemeGivesTheDotAndTheVersionTheThemesColours) {
  ASSERT_NO_FATAL_FAILURE(open());
  SendMessageW(window_, WM_SYSCOLORCHANGE, 0, 0);
  ASSERT_FALSE(highContrastOn());
  EXPECT_EQ(dotColour(window_, item(kStatusDotId)), RGB(180, 180, 180));
  EXPECT_EQ(labelColour(window_, item(kVersionId)), RGB(150, 150, 150));
  setStatus(kStatusConnected, "Connected: X");
  pumpUntil(window_, [] { return ui::runPosted() == 0; });
  EXPECT_EQ(dotColour(window_, item(kStatusDotId)), RGB(0, 160, 0));

  EXPECT_EQ(versionColour(true), GetSysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(statusDotColour(kStatusIdle, true), GetSysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(statusDotColour(kStatusConnecting, true), GetSysColor(COLOR_HOTLIGHT));
  for (Colour c : {kStatusConnected, kStatusError})
    EXPECT_EQ(statusDotColour(c, true), GetSysColor(COLOR_BTNTEXT));
}

// The start looks for the calls of Windows 10 1607 that the window is built with before it uses
// any: one missing is an older Windows, which the user is told (sayWindowsIsTooOld) instead of
// the process ending silently at the first delay-loaded call. Wine has them all; an older
// system is stood in for by a look-up that lacks one.
TEST(WindowsVersion, AnyMissingCallOfTheWindowMeansAnOlderWindows) {
  EXPECT_TRUE(windowsIsNewEnough());
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  for (const char* missing :
       {"GetDpiForWindow", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi"}) {
    EXPECT_FALSE(hasTheWindowsCalls([&](const char* name) -> FARPROC {
      return std::string(name) == missing ? nullptr : GetProcAddress(user32, name);
    })) << missing;
  }
}

TEST_F(MainWindowTest, ClickHandlerPostsTakeEffectRightAfterTheHandler) {
  bool enabledInHandler = false;
  bool ran = false;
  handlers_.onConnect = [&] {
    setButtons(false, false, false);
    logMsg("clicked");
    ran = true;
    enabledInHandler = IsWindowEnabled(item(kConnectId)) != 0;
  };
  ASSERT_NO_FATAL_FAILURE(open());
  PostMessageW(item(kConnectId), BM_CLICK, 0, 0);
  ASSERT_TRUE(pumpOneMessage(window_));  // the click, nothing after it
  ASSERT_TRUE(ran);
  EXPECT_TRUE(enabledInHandler) << "posted work ran inside the handler";
  EXPECT_FALSE(IsWindowEnabled(item(kConnectId)));
  EXPECT_FALSE(IsWindowEnabled(item(kInstallId)));
  EXPECT_NE(log().find(L"] clicked\r\n"), std::wstring::npos);
}

TEST_F(MainWindowTest, ViewOperationsReachTheControls) {
  ASSERT_NO_FATAL_FAILURE(open());
  setButtons(false, true, true);
  setStatus(kStatusConnected, "Connected: ABC123");
  ui::post([] {
    ui::view()->setAndroidIDField("1234 5678");
    ui::view()->setProgressRange(7);
    ui::view()->setProgressPos(3);
  });
  ASSERT_TRUE(pumpUntil(window_, [&] { return textOf(item(kAndroidIdFieldId)) == L"1234 5678"; }));
  EXPECT_FALSE(IsWindowEnabled(item(kConnectId)));
  EXPECT_TRUE(IsWindowEnabled(item(kInstallId)));
  EXPECT_TRUE(IsWindowEnabled(item(kRemoveId)));
  EXPECT_EQ(textOf(item(kStatusTextId)), L"Connected: ABC123");
  EXPECT_EQ(SendMessageW(item(kProgressId), PBM_GETRANGE, FALSE, 0), 7);
  EXPECT_EQ(SendMessageW(item(kProgressId), PBM_GETPOS, 0, 0), 3);
}

TEST_F(MainWindowTest, AppendKeepsTheUsersSelectionAndScrollsToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(open());
  for (int i = 0; i < 200; ++i) logMsg("line " + std::to_string(i));
  ASSERT_TRUE(
      pumpUntil(window_, [&] { return log().find(L"line 199\r\n") != std::wstring::npos; }));
  const HWND view = item(kLogViewId);
  SendMessageW(view, EM_SETSEL, 3, 9);

  logMsg("after the selection");
  ASSERT_TRUE(pumpUntil(window_, [&] { return log().ends_with(L"] after the selection\r\n"); }));
  DWORD start = 0, end = 0;
  SendMessageW(view, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 9u);
  // Scrolled down: the last line is in view, the first is not.
  const auto lines = SendMessageW(view, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(SendMessageW(view, EM_GETFIRSTVISIBLELINE, 0, 0), lines - 60);
}

TEST_F(MainWindowTest, LanguageChangeKeepsAStatusSetByConnect) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string serial = "EMU-5554";
  setDeviceSerial(serial);
  setStatus(kStatusConnected, std::string(langs[0].Connected) + serial);
  ui::post([] { ui::view()->setAndroidIDField("abcd ef01"); });
  logMsg("ID: abcd ef01");
  ASSERT_TRUE(pumpUntil(window_, [&] { return log().find(L"ID: abcd") != std::wstring::npos; }));

  selectLanguage(8);
  EXPECT_EQ(textOf(window_), L"Тирва N6 — Активатор v1.6");
  EXPECT_EQ(textOf(item(kStatusTextId)), L"Connected: EMU-5554");
  EXPECT_EQ(textOf(item(kAndroidIdFieldId)), L"abcd ef01");
  EXPECT_NE(log().find(L"] ID: abcd ef01\r\n"), std::wstring::npos);
  EXPECT_EQ(curLang.load(), &langs[8]);
  setDeviceSerial("");
}

// A failed step's error with a line break inside, as adb's answers and system messages have:
// the Windows edit control breaks lines only at CR LF and would run "first line" and "second line"
// together. Wine's edit control breaks at a lone LF too, so what shows the difference here is the
// control's text as WM_GETTEXT reads it back; the line break itself Wine cannot show.
TEST_F(MainWindowTest, ALineBreakInsideAStepErrorReachesTheLogViewAsCRLF) {
  ASSERT_NO_FATAL_FAILURE(open());
  const StepDeps deps{
      .runADB = [](std::chrono::seconds, const std::vector<std::string>&) -> Result<std::string> {
        return Error{"first line\nsecond line"};
      },
      .downloadToTemp = {},
      .removeFile = [](const std::string&) {},
  };
  executeSteps(deps, {Step{.ADB = "shell true", .URL = "", .Name = ""}}, &Lang::ActivateBtn);
  ASSERT_TRUE(pumpUntil(window_, [&] { return log().find(L"second line") != std::wstring::npos; }));
  EXPECT_NE(log().find(L"] Step 1 of 1 \u2014 error: first line\r\nsecond line\r\n"),
            std::wstring::npos)
      << narrow(log());

  selectLanguage(2);  // the whole log rendered again
  EXPECT_NE(log().find(L"] Schritt 1 von 1 \u2014 Fehler: first line\r\nsecond line\r\n"),
            std::wstring::npos)
      << narrow(log());
  EXPECT_EQ(log().find(L"line\nsecond"), std::wstring::npos);
}

TEST_F(MainWindowTest, DpiChangeScalesFontsAndSizesAndKeepsTheWindowOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(open());
  RECT before, after, windowBefore;
  GetWindowRect(item(kConnectId), &before);
  GetWindowRect(window_, &windowBefore);
  const UINT dpi = GetDpiForWindow(window_);
  RECT suggested = {windowBefore.left, windowBefore.top,
                    windowBefore.left + (windowBefore.right - windowBefore.left) * 2,
                    windowBefore.top + (windowBefore.bottom - windowBefore.top) * 2};
  SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi * 2, dpi * 2),
               reinterpret_cast<LPARAM>(&suggested));
  GetWindowRect(item(kConnectId), &after);
  // Twice the DPI: the button's height (font and padding) roughly doubles.
  const double ratio = double(after.bottom - after.top) / double(before.bottom - before.top);
  EXPECT_GT(ratio, 1.7);
  EXPECT_LT(ratio, 2.3);

  // The minimum is the declared 640 x 560 at twice the scale, or the work area where that is
  // smaller (the test screen is 1280 x 900): the suggested size, twice the old, does not fit and
  // the window stays inside the work area with every control whole.
  MINMAXINFO info{};
  SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const RECT work = uitest::workAreaOf(window_);
  const LONG workW = work.right - work.left, workH = work.bottom - work.top;
  EXPECT_LE(info.ptMinTrackSize.x, workW);
  EXPECT_LE(info.ptMinTrackSize.y, workH);
  EXPECT_TRUE(info.ptMinTrackSize.x >= 1280 || info.ptMinTrackSize.x == workW);
  EXPECT_TRUE(info.ptMinTrackSize.y >= 1120 || info.ptMinTrackSize.y == workH);
  RECT window;
  GetWindowRect(window_, &window);
  EXPECT_TRUE(window.left >= work.left && window.top >= work.top && window.right <= work.right &&
              window.bottom <= work.bottom)
      << "window (" << window.left << ", " << window.top << ")-(" << window.right << ", "
      << window.bottom << ")";
  for (const std::string& fault : uitest::cutOffControls(window_)) ADD_FAILURE() << fault;
}

std::string textOf(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// On a change of DPI Windows suggests where the window goes: the same size in inches, where the
// user dragged it. A rectangle that fits the work area is taken as it is, also one reaching past
// its edge (a window dragged half off the screen); a maximized window stays maximized at the
// rectangle given, which reaches past the work area by its frame. Before the fix both were pulled
// into the work area. Wine has one DPI for all monitors and never changes it under an open window,
// so the message is sent here as Windows sends it when the window moves to a monitor of another
// scale; a real change of DPI, and a second monitor's work area, Wine cannot show.
TEST_F(MainWindowTest, ADpiChangeTakesTheSuggestedRectangleAndKeepsAMaximizedWindowMaximized) {
  ASSERT_NO_FATAL_FAILURE(open());
  const RECT work = uitest::workAreaOf(window_);
  const UINT dpi = GetDpiForWindow(window_);
  const auto changeDpi = [&](UINT newDpi, RECT suggested) {
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT now;
    GetWindowRect(window_, &now);
    return textOf(now);
  };

  // A quarter larger, and a little more that the user had added; a third of it off the screen.
  RECT r;
  GetWindowRect(window_, &r);
  const LONG w = (r.right - r.left) * 5 / 4 + 40, h = (r.bottom - r.top) * 5 / 4 + 40;
  const RECT dragged{work.left - w / 3, work.top + 20, work.left - w / 3 + w, work.top + 20 + h};
  ASSERT_LE(h + 20, work.bottom - work.top) << "the test screen is too small";
  EXPECT_EQ(changeDpi(dpi * 5 / 4, dragged), textOf(dragged));
  for (const std::string& fault : uitest::cutOffControls(window_)) ADD_FAILURE() << fault;

  // The system's own maximized rectangle, as Windows suggests it for a monitor of that size.
  ShowWindow(window_, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(window_));
  RECT maximized;
  GetWindowRect(window_, &maximized);
  ASSERT_TRUE(maximized.left < work.left && maximized.bottom > work.bottom)
      << textOf(maximized) << " inside the work area " << textOf(work);
  EXPECT_EQ(changeDpi(dpi * 3 / 2, maximized), textOf(maximized));
  EXPECT_TRUE(IsZoomed(window_));
}

TEST_F(MainWindowTest, HundredThousandLinesFromABackgroundThreadAllArrive) {
  ASSERT_NO_FATAL_FAILURE(open());
  constexpr int kLines = 100000;
  std::atomic<bool> stop{false}, proberDone{false};
  std::atomic<long long> worstReplyMs{0};
  // Another thread keeps asking the window for an answer while the flood runs.
  std::thread prober([&] {
    while (!stop) {
      const auto t = Clock::now();
      DWORD_PTR r;
      SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
      const long long ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
      if (ms > worstReplyMs) worstReplyMs = ms;
      std::this_thread::sleep_for(10ms);
    }
    proberDone = true;
  });

  const auto start = Clock::now();
  std::thread poster([] {
    for (int i = 0; i < kLines; ++i) logMsg("flood " + std::to_string(i));
  });
  const std::wstring lastLine = L"] flood " + std::to_wstring(kLines - 1) + L"\r\n";
  const HWND view = item(kLogViewId);
  const bool arrived = pumpUntil(
      window_, [&] { return SendMessageW(view, EM_GETLINECOUNT, 0, 0) > kLines; }, 120s);
  const auto took = Clock::now() - start;
  poster.join();
  stop = true;
  pumpUntil(window_, [&] { return proberDone.load(); });  // answer its last question
  prober.join();
  ASSERT_TRUE(arrived);

  const std::wstring text = log();
  EXPECT_TRUE(text.ends_with(lastLine));
  // Every line once, in posting order.
  size_t pos = 0;
  int missing = 0;
  for (int i = 0; i < kLines; ++i) {
    const std::wstring want = L"] flood " + std::to_wstring(i) + L"\r\n";
    const size_t at = text.find(want, pos);
    if (at == std::wstring::npos) {
      ++missing;
      continue;
    }
    pos = at + want.size();
  }
  EXPECT_EQ(missing, 0);
  // The window answered the other thread while the flood arrived, not only after it: no wait for
  // an answer came near the length of the whole flood (quiet: a ninth of it). How long the
  // answers take is a benchmark figure (bench_window flood).
  const long long tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  EXPECT_LT(worstReplyMs.load() * 2, tookMs);
  std::printf(
      "[ measure  ] %d lines posted from a background thread shown in %lld ms; "
      "slowest reply to another thread %lld ms\n",
      kLines,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      worstReplyMs.load());
}

// Where the preferred faces are missing (as under Wine), the faces chosen have a glyph for every
// character of every language's texts, so no language shows empty boxes. The preferred faces are
// left to the system's font linking.
TEST(FontFaces, StandInsShowEveryCharacterOfEveryLanguage) {
  std::wstring all;
  for (const Lang& lang : langs)
    for (const LangText text : kLangTexts) all += widen(lang.*text);
  const FontFaces& faces = fontFaces();
  HDC dc = GetDC(nullptr);
  for (const std::wstring& face : {faces.ui, faces.mono}) {
    if (face == L"Segoe UI" || face == L"Consolas") continue;
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = DEFAULT_CHARSET;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    const HFONT font = CreateFontIndirectW(&lf);
    const HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(all.size());
    ASSERT_NE(GetGlyphIndicesW(dc, all.c_str(), static_cast<int>(all.size()), glyphs.data(),
                               GGI_MARK_NONEXISTING_GLYPHS),
              GDI_ERROR);
    std::wstring missing;
    for (size_t i = 0; i < all.size(); ++i)
      if (glyphs[i] == 0xFFFF && all[i] > L' ' && missing.find(all[i]) == std::wstring::npos)
        missing += all[i];
    EXPECT_EQ(missing, L"") << narrow(face) << " lacks these characters";
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, dc);
}

}  // namespace
}  // namespace ta

int main(int argc, char** argv) {
  // The helper of the integrity-level test: posts a message to a window and ends with 0, or with
  // the error of the post.
  if (argc == 4 && std::string(argv[1]) == "--post") {
    const auto window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(argv[2])));
    const auto message = static_cast<UINT>(std::stoul(argv[3]));
    return PostMessageW(window, message, 0, 0) ? 0 : static_cast<int>(GetLastError());
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
