// DLL planting: copies of a marker DLL (planted_dll.cpp) are dropped beside the program under the
// names of DLLs it or the system DLLs it uses look up; the program runs a Connect and an Install
// against the simulated services, which load WinHTTP, the common controls and adb's process
// machinery; no marker may appear. A control run of an unprotected program in the same kind of
// folder must leave markers, or the set-up proves nothing.
//
// Under Wine every DLL is one of Wine's own unless told otherwise, so the test sets the planted
// names to "native,builtin" for the started program (Wine's per-program DllOverrides key): Wine
// then prefers a native copy found on the search path, as Windows does for any DLL that is not a
// known DLL. (WINEDLLOVERRIDES would not do: measured, a value a Windows process sets in its
// environment does not take effect in the processes it starts.)
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/handle_win.h"
#include "platform/text_win.h"
#include "platform/version.h"
#include "test_support/automation_win.h"
#include "test_support/fresh_folder_win.h"
#include "window/main_window_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;

struct Setup {
  std::wstring program, probe, plantedDLL;
};
Setup gSetup;

// What an attacker would plant: DLLs the program, WinHTTP, the common controls, theming, COM and
// input methods look up by name. The last four are known DLLs on Windows (never looked up beside
// a program) but not under Wine.
const std::vector<std::wstring> kPlantedNames = {
    L"winhttp.dll", L"comctl32.dll",  L"version.dll", L"uxtheme.dll",
    L"dwmapi.dll",  L"cryptbase.dll", L"userenv.dll", L"iphlpapi.dll",
    L"dnsapi.dll",  L"secur32.dll",   L"crypt32.dll", L"ncrypt.dll",
    L"ole32.dll",   L"oleaut32.dll",  L"imm32.dll",   L"msctf.dll"};

// Not planted under Wine: Wine's own DLLs take these from beside the program whatever the
// program does, and the refused load then ends the program. Wine resolves the delay-loads of its
// own DLLs through the DLL path the process started with (program folder first), which
// SetDefaultDllDirectories does not change, while a LoadLibraryW of the program's own after
// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) takes System32's copy. Measured with
// Wine 8.0: ole32.dll is delay-loaded by Wine's imm32 once the window is active
// (CoRegisterInitializeSpy), crypt32.dll by Wine's winhttp during a request
// (CertFreeCertificateContext). On Windows ole32.dll is a known DLL, never looked up beside the
// program; run there, the test plants both.
const std::vector<std::wstring> kDelayLoadedByWine = {L"ole32.dll", L"crypt32.dll"};

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::vector<std::wstring> plantedNames() {
  std::vector<std::wstring> out;
  for (const auto& name : kPlantedNames)
    if (!runningUnderWine() || std::find(kDelayLoadedByWine.begin(), kDelayLoadedByWine.end(),
                                         name) == kDelayLoadedByWine.end())
      out.push_back(name);
  return out;
}

// Under Wine, makes Wine prefer native copies of the planted names for programs named
// `exeName` while the object lives (HKCU\Software\Wine\AppDefaults\<exeName>\DllOverrides).
// Elsewhere it does nothing: Windows prefers the program's folder for these names anyway.
class WinePrefersNative {
 public:
  explicit WinePrefersNative(const std::wstring& exeName) {
    if (!runningUnderWine()) return;
    appKey_ = L"Software\\Wine\\AppDefaults\\" + exeName;
    const std::wstring overrides = appKey_ + L"\\DllOverrides";
    for (const auto& n : plantedNames()) {
      const std::wstring name = n.substr(0, n.size() - 4);  // Wine names DLLs without ".dll"
      const wchar_t value[] = L"native,builtin";
      if (RegSetKeyValueW(HKEY_CURRENT_USER, overrides.c_str(), name.c_str(), REG_SZ, value,
                          sizeof value) != ERROR_SUCCESS)
        failed_ = true;
    }
  }
  ~WinePrefersNative() {
    if (appKey_.empty()) return;
    RegDeleteTreeW(HKEY_CURRENT_USER, appKey_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, appKey_.c_str());
  }
  WinePrefersNative(const WinePrefersNative&) = delete;
  WinePrefersNative& operator=(const WinePrefersNative&) = delete;
  bool ok() const { return !failed_; }

 private:
  std::wstring appKey_;
  bool failed_ = false;
};

// A folder holding `exe` and a copy of the marker DLL under every planted name; the program is
// started with this folder as its working directory too, the other place an old-style DLL
// search looks.
class PlantedFolder {
 public:
  explicit PlantedFolder(const std::wstring& exe) {
    app_ = widen(folder_.path()) + L"\\app";
    temp_ = widen(folder_.path()) + L"\\temp";
    ok_ = CreateDirectoryW(app_.c_str(), nullptr) && CreateDirectoryW(temp_.c_str(), nullptr);
    program_ = app_ + exe.substr(exe.find_last_of(L'\\'));
    ok_ = ok_ && CopyFileW(exe.c_str(), program_.c_str(), TRUE);
    for (const auto& name : plantedNames())
      ok_ = ok_ && CopyFileW(gSetup.plantedDLL.c_str(), (app_ + L"\\" + name).c_str(), TRUE);
  }
  bool ok() const { return ok_; }
  const std::wstring& app() const { return app_; }
  const std::wstring& temp() const { return temp_; }
  const std::wstring& program() const { return program_; }

  // The planted DLLs that were loaded, lower case: each leaves "<name>.loaded" beside itself.
  std::vector<std::wstring> loadedDLLs() const {
    std::vector<std::wstring> out;
    for (const auto& entry : test::folderEntries(narrow(app_))) {
      const std::wstring name = lower(widen(entry));
      const std::wstring suffix = L".loaded";
      if (name.size() > suffix.size() && name.ends_with(suffix))
        out.push_back(name.substr(0, name.size() - suffix.size()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  test::FreshFolder folder_;
  std::wstring app_, temp_, program_;
  bool ok_ = false;
};

// Starts the folder's program in the folder (also its working directory) with Wine preferring
// native copies of the planted names and TMP/TEMP on the folder's `temp`.
class PlantedRun {
 public:
  explicit PlantedRun(const PlantedFolder& folder)
      : preferNative_(folder.program().substr(folder.program().find_last_of(L'\\') + 1)),
        temp_(narrow(folder.temp())) {
    if (!preferNative_.ok()) return;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + folder.program() + L"\"";
    if (!CreateProcessW(folder.program().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.app().c_str(), &si, &pi))
      return;
    CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
    pid_ = pi.dwProcessId;
  }
  ~PlantedRun() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), 5000);
    }
  }
  PlantedRun(const PlantedRun&) = delete;
  PlantedRun& operator=(const PlantedRun&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  bool running() const {
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
  }
  DWORD pid() const { return pid_; }
  // The exit code once the process has ended within `timeout`; nothing if it still runs.
  std::optional<DWORD> waitForExit(std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }

 private:
  WinePrefersNative preferNative_;
  test::TempDirOverride temp_;
  UniqueHandle process_;
  DWORD pid_ = 0;
};

// The program's top-level visible window, waiting up to `timeout` while the program runs.
HWND waitForWindow(const PlantedRun& run, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (const HWND h = uitest::visibleTopWindowOf(run.pid())) return h;
    std::this_thread::sleep_for(10ms);
  } while (run.running() && std::chrono::steady_clock::now() < deadline);
  return nullptr;
}

HWND control(HWND top, int id) {
  for (HWND h : uitest::childrenOf(top))
    if (GetDlgCtrlID(h) == id) return h;
  return nullptr;
}

int logLines(HWND top) {
  const std::wstring log = uitest::textOf(control(top, kLogViewId));
  return static_cast<int>(std::count(log.begin(), log.end(), L'\n'));
}

// Clicks a button as a mouse click does and waits until the work it started has ended: the log
// has grown and Connect is enabled again.
bool clickAndWait(const PlantedRun& run, HWND top, int id, std::chrono::seconds limit) {
  const HWND button = control(top, id);
  if (!button || !IsWindowEnabled(button)) return false;
  const int before = logLines(top);
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored)) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (run.running() && std::chrono::steady_clock::now() < deadline) {
    if (logLines(top) > before && IsWindowEnabled(control(top, kConnectId))) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string show(const std::vector<std::wstring>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : ", ") + narrow(n);
  return s.empty() ? "none" : s;
}

TEST(DllPlanting, ControlProgramWithOrdinaryImportsLoadsThePlantedDLLs) {
  // Restricting the search in main() is too late for the loader's own import resolution: if
  // this program does not load a planted DLL, the set-up cannot catch the program doing so.
  PlantedFolder folder(gSetup.probe);
  ASSERT_TRUE(folder.ok());
  PlantedRun run(folder);
  ASSERT_TRUE(run.started());
  const auto exit = run.waitForExit(20s);
  ASSERT_TRUE(exit.has_value()) << "the control program did not end";
  const auto loaded = folder.loadedDLLs();
  std::printf("control program: exit code 0x%lx, planted DLLs loaded: %s\n", *exit,
              show(loaded).c_str());
  // Its first import to load is refused by the marker DLL, which ends its start.
  const bool tookStaticImport =
      std::find(loaded.begin(), loaded.end(), L"comctl32.dll") != loaded.end() ||
      std::find(loaded.begin(), loaded.end(), L"winhttp.dll") != loaded.end();
  EXPECT_TRUE(tookStaticImport) << "loaded: " << show(loaded);
  EXPECT_NE(*exit, 0u);
}

TEST(DllPlanting, ProgramLoadsNoPlantedDLLThroughConnectInstallAndClose) {
  PlantedFolder folder(gSetup.program);
  ASSERT_TRUE(folder.ok());
  {
    PlantedRun run(folder);
    ASSERT_TRUE(run.started());
    const HWND top = waitForWindow(run, 15s);
    ASSERT_NE(top, nullptr) << "no window; planted DLLs loaded: " << show(folder.loadedDLLs());

    // Connect without adb: the Platform-Tools download (WinHTTP), the archive, adb's run
    // (a child process in a Job object); then Install: the manifest, a component, adb steps.
    EXPECT_TRUE(clickAndWait(run, top, kConnectId, 60s)) << "Connect did not end";
    EXPECT_TRUE(uitest::textOf(control(top, kStatusTextId)).starts_with(L"Connected: "))
        << narrow(uitest::textOf(control(top, kLogViewId)));
    EXPECT_NE(
        GetFileAttributesW((folder.temp() + L"\\" TA_PRIVATE_FOLDER_NAME L"\\adb.exe").c_str()),
        INVALID_FILE_ATTRIBUTES)
        << "Platform-Tools was not downloaded";
    EXPECT_TRUE(clickAndWait(run, top, kInstallId, 60s)) << "Install did not end";
    EXPECT_TRUE(run.running()) << "the program ended during the run";

    PostMessageW(top, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.waitForExit(10s), std::optional<DWORD>(0)) << "the program did not close cleanly";
  }

  const auto loaded = folder.loadedDLLs();
  EXPECT_EQ(loaded, std::vector<std::wstring>{}) << "planted DLLs loaded: " << show(loaded);
}

}  // namespace
}  // namespace ta

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A program that crashes ends at once instead of waiting in a debugger (children inherit it).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: ta_dll_planting_tests <TirvaActivatorSim.exe> <unprotected_probe.exe> "
                 "<planted_dll.dll>\n");
    return 2;
  }
  ta::gSetup = {ta::uitest::windowsPath(argv[1]), ta::uitest::windowsPath(argv[2]),
                ta::uitest::windowsPath(argv[3])};
  return RUN_ALL_TESTS();
}
