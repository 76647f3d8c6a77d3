// Entry point of TirvaActivator.exe, and the one place that knows every layer: it wires the
// window's handlers to the subsystems and hands the window what it shows of them.
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "activation/component_download_win.h"
#include "activation/flows.h"
#include "activation/manifest_fetch_win.h"
#include "adb/adb_runner_win.h"
#include "adb/provisioning_win.h"
#include "device/connect.h"
#include "device/device_state.h"
#include "model/lang.h"
#include "model/ui.h"
#include "platform/background.h"
#include "platform/files_win.h"
#include "platform/leftovers_win.h"
#include "platform/newer_windows_win.h"
#include "platform/single_instance_win.h"
#include "platform/system_look_win.h"
#include "platform/time_marks.h"
#include "window/main_window_win.h"
#include "window/running_window_win.h"
#include "window/windows_version_win.h"

namespace {

// Removes what earlier runs left: a component that adb still held open when the window closed
// (it opens the file without share-delete, so the file cannot stay marked for deletion), and a
// temporary of a process killed between creating and marking it. Only files no process holds
// open and older than this process go: never one that this run is using.
void sweepEarlierRunsLeftovers() {
  const uint64_t started = ta::processStartFileTime();
  const ta::Result<std::string> temp = ta::tempDirectory();
  if (!temp) return;
  ta::sweepLeftovers(temp.value(), {ta::kComponentFilePattern, ta::kADBArchivePattern}, started);
  ta::sweepLeftovers(ta::joinPath(temp.value(), ta::kADBFolderName), {ta::kUnpackedFilePattern},
                     started);
}

// Greets the user shortly after start, from a timer of the UI thread: a thread of its own would
// cost a stack (under Wine about 1 MiB stays resident after it ends) for two lines. The timer
// fires in the message loop, after the window is shown.
void CALLBACK greet(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  ta::logL([](const ta::Lang& l) { return l.Hint1; });
  ta::logL([](const ta::Lang& l) { return l.Hint2; });
  // Off the UI thread: the temporary directory can be large or slow. Once the window is shown,
  // so that the start is not slowed.
  if (const ta::Status notStarted = ta::runInBackground(sweepEarlierRunsLeftovers))
    ta::logTaskNotStarted(*notStarted);
}

void startGreeting() { SetTimer(nullptr, 0, 300, greet); }

// What Windows knows of the unit when adb lists none, and of adb's port when adb could not start
// its server, beside the adb this program runs (known by then: adb has just run).
ta::SystemLook lookAround(ta::PortHolders holders) {
  const ta::Result<std::string> ownADB = ta::ensureADB();
  return ta::lookAtSystem(ownADB ? ownADB.value() : std::string(), holders);
}

// Install and Remove with the real manifest service, component downloads and adb.
ta::FlowDeps realFlowDeps() {
  return {
      .fetchManifest = [](const std::string& androidID) { return ta::fetchManifest(androidID); },
      .steps = {.runADB = ta::runADB,
                .downloadToTemp = ta::downloadToTemp,
                .removeFile = [](const std::string& path) { ta::deleteFile(path); },
                .lookAtSystem = lookAround},
  };
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  TA_MARK("wWinMain");
  // Load DLLs from System32 only: a DLL dropped beside the program is never picked up. A system
  // that cannot restrict the search (Windows 7 without KB2533623) ends at the version check
  // below, having loaded only user32, by its full path.
  ta::restrictDllSearchToSystem32();
  // A hidden adb that cannot load a DLL, crashes, or meets a drive without a disk ends with a
  // status instead of showing a system dialog that nobody sees until its time limit; children
  // inherit the mode.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // An older Windows than the window needs is told so, instead of ending without a word.
  if (!ta::windowsIsNewEnough()) {
    ta::sayWindowsIsTooOld();
    ExitProcess(1);
  }

  // One window at a time: two copies would race the first set-up of adb and could run two
  // Installs on one unit. A second start shows the first copy's window instead, and ends; if the
  // first copy ends before it has shown a window, this one takes its place.
  ta::InstanceClaim claim(ta::kInstanceName);
  if (!claim.first() && !ta::yieldToRunningCopy(claim, std::chrono::seconds(10))) ExitProcess(0);

  startGreeting();
  TA_MARK("user32 (greeting timer)");

  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  TA_MARK("common controls");

  ta::ClickHandlers handlers{
      .onConnect = [] { ta::onConnect(ta::runADB, ta::steadySettleClock(), lookAround); },
      .onActivate = [] { ta::onActivate(realFlowDeps()); },
      .onUninstall = [] { ta::onUninstall(realFlowDeps()); },
  };
  ta::MainWindowOptions options{.quitOnDestroy = true,
                                .showCommand = showCommand,
                                .deviceSerial = ta::deviceSerial,
                                .taskbarButton = {},
                                .hearFromLowerIntegrity = {}};
  if (const HWND window = ta::createMainWindow(instance, std::move(handlers), std::move(options)))
    ta::runMessageLoop(window);

  // End at once, as the user closed the window: background work is abandoned, and no static
  // object is destroyed while a background thread may still be using it.
  ExitProcess(0);
}
