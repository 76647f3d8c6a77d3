// The program's start, seen from outside as the user meets it: a second start brings the first
// window forward and ends; the temporary files that earlier runs left are swept away; the
// process runs with an error mode that shows no system dialogs.
#include <windows.h>

#include <gtest/gtest.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/files_win.h"
#include "platform/handle_win.h"
#include "platform/single_instance_win.h"
#include "platform/text_win.h"
#include "platform/version.h"
#include "test_support/automation_win.h"
#include "test_support/fresh_folder_win.h"
#include "window/main_window_win.h"
#include "window/running_window_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

std::wstring gProgram;

// Waits up to `limit` for `done`; true when it held.
template <class Pred>
bool waitFor(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The program's main windows on the desktop, of any process.
std::vector<HWND> mainWindows() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND h, LPARAM p) {
        if (uitest::classOf(h) == kMainWindowClass)
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A window of the test's own, to stand in front of the program's.
class OtherWindow {
 public:
  OtherWindow() {
    window_ = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  }
  ~OtherWindow() { DestroyWindow(window_); }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// Stands in for a first copy of the program, in the test's own process: a thread that claims the
// program's name as the program does, or as a copy started as administrator does, whose mutex
// admits only administrators (here only SYSTEM: another process's CreateMutexW of the name then
// fails with ERROR_ACCESS_DENIED, under Wine as on Windows for a normal start); that shows a
// window of the program's class when asked; and that lets go of the name by releasing it, or by
// ending as a process ends: its handle closed, the mutex abandoned by its owner.
class FirstCopy {
 public:
  explicit FirstCopy(bool elevated) {
    std::promise<DWORD> started;
    thread_ = std::thread([this, elevated, &started] { run(elevated, started); });
    threadId_ = started.get_future().get();
  }
  ~FirstCopy() { end(); }
  FirstCopy(const FirstCopy&) = delete;
  FirstCopy& operator=(const FirstCopy&) = delete;

  bool claimed() const { return claimed_; }
  HWND window() const { return window_; }
  void showWindow() {
    PostThreadMessageW(threadId_, kShowWindow, 0, 0);
    waitFor([&] { return window_ != nullptr; }, 10s);
  }
  void release() { PostThreadMessageW(threadId_, kRelease, 0, 0); }
  void end() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
    window_ = nullptr;
  }

 private:
  static constexpr UINT kShowWindow = WM_APP + 1, kRelease = WM_APP + 2;

  void run(bool elevated, std::promise<DWORD>& started) {
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue, for posts
    PSECURITY_DESCRIPTOR onlySystem = nullptr;
    if (elevated)
      ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;SY)", SDDL_REVISION_1,
                                                           &onlySystem, nullptr);
    SECURITY_ATTRIBUTES security{sizeof security, onlySystem, FALSE};
    const HANDLE created = CreateMutexW(&security, TRUE, kInstanceName);
    claimed_ = created && GetLastError() != ERROR_ALREADY_EXISTS && (onlySystem || !elevated);
    const UniqueHandle mutex(created);
    LocalFree(onlySystem);
    started.set_value(GetCurrentThreadId());
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == kShowWindow) window_ = makeWindow();
      if (msg.message == kRelease) ReleaseMutex(mutex.get());
      DispatchMessageW(&msg);
    }
    if (window_) DestroyWindow(window_);
  }

  static HWND makeWindow() {
    static const ATOM windowClass = [] {
      WNDCLASSW c{};
      c.lpfnWndProc = DefWindowProcW;
      c.hInstance = GetModuleHandleW(nullptr);
      c.lpszClassName = kMainWindowClass;
      return RegisterClassW(&c);
    }();
    if (!windowClass) return nullptr;
    return CreateWindowExW(0, kMainWindowClass, L"first copy", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                           0, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }

  std::thread thread_;
  DWORD threadId_ = 0;
  std::atomic<bool> claimed_{false};
  std::atomic<HWND> window_{nullptr};
};

// Each test gives the program a temporary directory of its own (TMP and TEMP), with its private
// folder in it.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(createFolders(privateFolder())); }
  std::string privateFolder() const { return joinPath(temp_.path(), TA_PRIVATE_FOLDER_NAME); }
  std::string inTemp(const std::string& name) const { return joinPath(temp_.path(), name); }

  test::FreshFolder temp_;
  test::TempDirOverride override_{temp_.path()};
};

// Before the fix the second copy opened a second window and ran on. Windows' foreground lock can
// refuse the foreground to a test runner in the background, and so to the copies it starts: then
// the front is not the program's to take, and the test checks what the user sees without it (one
// window, restored). Wine under Xvfb never refuses it, so that branch is not taken here.
TEST_F(Startup, ASecondStartBringsTheFirstWindowForwardRestoredAndEnds) {
  uitest::RunningProgram first(gProgram);
  const HWND window = first.waitForWindow(30s);
  ASSERT_NE(window, nullptr);
  for (const bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "first window minimised" : "first window behind another");
    const OtherWindow other;
    SetForegroundWindow(other.get());
    const bool frontAllowed = waitFor([&] { return GetForegroundWindow() == other.get(); }, 5s);
    if (!frontAllowed)
      std::printf(
          "[ note     ] the system keeps the foreground from the test: front not checked\n");
    if (minimised) {
      ShowWindow(window, SW_MINIMIZE);
      ASSERT_TRUE(waitFor([&] { return IsIconic(window) != 0; }, 5s));
    }

    uitest::RunningProgram second(gProgram);
    ASSERT_TRUE(second.started());
    // It ends within a moment; the bound only catches one that runs on.
    EXPECT_TRUE(second.waitForExit(20s)) << "the second copy still runs";
    std::printf("[ measure  ] the second copy ended %lld ms after its start\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - second.startedAt())
                                           .count()));
    EXPECT_EQ(mainWindows(), std::vector<HWND>{window});
    EXPECT_TRUE(waitFor(
        [&] { return !IsIconic(window) && (!frontAllowed || GetForegroundWindow() == window); },
        5s))
        << "minimised " << (IsIconic(window) != 0) << ", in front "
        << (GetForegroundWindow() == window);
    EXPECT_TRUE(IsWindowVisible(window));
  }
}

// A second start meets a first copy that holds the program's name, stood in for by the test: one
// started as administrator (the second's CreateMutexW is refused), one still starting (no window
// yet), one closing (it lets go of the name before the second has found a window), one that does
// neither. The second copy brings the first one's window forward and ends, or, once the first has
// let go, opens its own window and holds the name; it never waits unbounded. Before the fix the
// second copy opened a window beside an elevated copy's, and ended after 5 s without any window
// when the first let go meanwhile. Wine cannot start a copy as administrator; the refusal it
// meets is the same.
TEST_F(Startup, ASecondStartYieldsToTheFirstCopyOrTakesItsPlaceWhenItEnds) {
  enum class Then { ShowsItsWindow, ReleasesTheName, Ends, DoesNothing };
  struct Case {
    const char* what;
    bool elevated;
    Then then;
    std::chrono::milliseconds after;  // after the second's start; 0: before it
    bool secondRunsOn;
  };
  const Case cases[] = {
      {"elevated first copy with its window", true, Then::ShowsItsWindow, 0ms, false},
      {"first copy whose window comes late", false, Then::ShowsItsWindow, 2s, false},
      {"first copy that releases the name", false, Then::ReleasesTheName, 2s, true},
      {"first copy that ends", false, Then::Ends, 2s, true},
      {"elevated first copy that ends", true, Then::Ends, 2s, true},
      {"elevated first copy that neither shows a window nor ends", true, Then::DoesNothing, 0ms,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirstCopy first(c.elevated);
    ASSERT_TRUE(first.claimed());
    const auto act = [&] {
      if (c.then == Then::ShowsItsWindow) first.showWindow();
      if (c.then == Then::ReleasesTheName) first.release();
      if (c.then == Then::Ends) first.end();
    };
    if (c.after == 0ms) act();
    uitest::RunningProgram second(gProgram);
    ASSERT_TRUE(second.started());
    if (c.after > 0ms) {
      std::this_thread::sleep_for(c.after);
      act();
    }

    if (c.secondRunsOn) {
      const HWND window = second.waitForWindow(30s);
      EXPECT_NE(window, nullptr) << "the second copy ended without a window";
      if (!window) continue;
      EXPECT_EQ(mainWindows(), std::vector<HWND>{window});
      InstanceClaim third(kInstanceName);
      EXPECT_FALSE(third.waitForRelease(0ms)) << "the second copy does not hold the name";
    } else {
      EXPECT_TRUE(second.waitForExit(30s)) << "the second copy still runs";
      std::printf("[ measure  ] %s: the second copy ended %lld ms after its start\n", c.what,
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - second.startedAt())
                                             .count()));
      const std::vector<HWND> only =
          first.window() ? std::vector<HWND>{first.window()} : std::vector<HWND>{};
      EXPECT_EQ(mainWindows(), only);
    }
  }
}

// Leftovers of each kind, one held open by another process as adb holds a component (without
// share-delete), and look-alike names: after the start only the held one and the look-alikes
// remain. Before the fix nothing went.
TEST_F(Startup, LeftoversOfEarlierRunsAreSweptButAFileInUseAndLookAlikesStay) {
  const Names swept{"act_k3x9q0a1b2c3.apk", "adbtools_0123abcdef01.zip"};
  const Names sweptPrivate{"adb.exe.0123456789abcdef.part", "AdbWinApi.dll.k3x9q0a1b2c3.part"};
  const Names stay{"act_held.apk", "act_k3x9.apk.bak", "adbtools_1.zip.txt", "xact_1.apk",
                   TA_PRIVATE_FOLDER_NAME};
  const Names stayPrivate{"adb.exe", "notes.part.txt"};
  for (const std::string& n : {swept[0], swept[1], stay[0], stay[1], stay[2], stay[3]})
    ASSERT_TRUE(test::writeWholeFile(inTemp(n), "x")) << n;
  for (const std::string& n : {sweptPrivate[0], sweptPrivate[1], stayPrivate[0], stayPrivate[1]})
    ASSERT_TRUE(test::writeWholeFile(joinPath(privateFolder(), n), "x")) << n;
  const UniqueFile held(CreateFileW(widen(inTemp("act_held.apk")).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  Sleep(20);  // the files are older than the program

  uitest::RunningProgram program(gProgram);
  ASSERT_NE(program.waitForWindow(30s), nullptr);
  // The sweep runs shortly after the window is shown, in milliseconds; the bound only guards
  // against one that never comes. Then a moment more, for anything it should not have done.
  const auto allGone = [&] {
    for (const std::string& n : swept)
      if (pathExists(inTemp(n))) return false;
    for (const std::string& n : sweptPrivate)
      if (pathExists(joinPath(privateFolder(), n))) return false;
    return true;
  };
  EXPECT_TRUE(waitFor(allGone, 20s))
      << "left: " << ::testing::PrintToString(test::folderEntries(temp_.path()));
  Sleep(500);
  Names want = stay;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(test::folderEntries(temp_.path()), want);
  EXPECT_EQ(test::folderEntries(privateFolder()), stayPrivate);
}

// A hidden adb that cannot load a DLL or crashes must fail with a status instead of waiting on
// a system dialog. On Windows a child inherits its parent's error mode; Wine does not pass the
// mode on (measured), so adb's own mode cannot be shown here: this reads the mode the program
// set in its own process, by running GetErrorMode there on a thread of its own. The function
// lies at the same address in both processes (checked: the same DLL at the same base). The
// program starts with the system's default error mode (RunningProgram): on Windows it would
// otherwise inherit the mode GoogleTest's runner sets on itself, and the test would pass with the
// program's own call removed. Wine passes no mode on either way, so here the test fails without
// that call whether or not the default mode is asked for.
TEST_F(Startup, TheProgramRunsWithAnErrorModeThatShowsNoSystemDialog) {
  uitest::RunningProgram program(gProgram);
  const HWND window = program.waitForWindow(30s);
  ASSERT_NE(window, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);

  const auto getErrorMode = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetErrorMode")));
  ASSERT_NE(getErrorMode, nullptr);
  HMODULE module = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(getErrorMode), &module));
  bool sameBase = false;
  UniqueHandle modules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(modules.get(), &entry); more;
       more = Module32NextW(modules.get(), &entry))
    sameBase |= entry.hModule == module;
  ASSERT_TRUE(sameBase) << "GetErrorMode's DLL lies elsewhere in the program";

  UniqueHandle process(OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                       PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                                   FALSE, pid));
  ASSERT_TRUE(process);
  UniqueHandle thread(
      CreateRemoteThread(process.get(), nullptr, 0, getErrorMode, nullptr, 0, nullptr));
  ASSERT_TRUE(thread) << systemErrorText(GetLastError());
  ASSERT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
  DWORD mode = 0;
  ASSERT_TRUE(GetExitCodeThread(thread.get(), &mode));
  const DWORD wanted = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  EXPECT_EQ(mode & wanted, wanted) << "error mode 0x" << std::hex << mode;
}

}  // namespace
}  // namespace ta

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: ta_startup_tests <TirvaActivator.exe>\n");
    return 2;
  }
  ta::gProgram = ta::uitest::windowsPath(argv[1]);
  return RUN_ALL_TESTS();
}
