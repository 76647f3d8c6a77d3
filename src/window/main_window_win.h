// Windows only. The program's one window: language box, header, device group, activation group
// and the activity log, built from standard controls so automation tools see them. The window
// is the UI thread's View: work posted from any thread reaches its controls through it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "window/taskbar_win.h"

namespace ta {

struct ClickHandlers {
  std::function<void()> onConnect;
  std::function<void()> onActivate;
  std::function<void()> onUninstall;
};

// The main window's class: a second copy of the program finds the first one's window by it.
inline constexpr wchar_t kMainWindowClass[] = L"TirvaActivatorWindow";

// Control identifiers, for WM_COMMAND and for tests inside the process.
enum ControlId : int {
  kLangLabelId = 100,
  kLangBoxId,
  kInfo1Id,
  kInfo2Id,
  kVersionId,
  kDeviceGroupId,
  kStatusDotId,
  kStatusTextId,
  kConnectId,
  kIdCaptionId,
  kAndroidIdFieldId,
  kActivationGroupId,
  kInstallId,
  kRemoveId,
  kProgressId,
  kLogGroupId,
  kLogViewId,
  kHeaderGroupId,
};

struct MainWindowOptions {
  // The program's window ends the message loop when closed; a test's window does not.
  bool quitOnDestroy = true;
  int showCommand = SW_SHOWNORMAL;
  // The serial of the unit the last Connect found, empty before one (none given: always empty).
  // While there is one, the status shows what Connect composed, and a language change keeps it.
  std::function<std::string()> deviceSerial;
  // Where the taskbar button's state goes (none given: the shell's, once it has made the button).
  std::function<std::unique_ptr<TaskbarButton>(HWND)> taskbarButton;
  // Lets each registered message the window listens for through to it from processes of a lower
  // integrity level (none given: hearFromLowerIntegrity).
  std::function<bool(HWND, UINT)> hearFromLowerIntegrity;
};

// UI thread: builds the window in the current language, shows it and attaches it as the View
// that posted work reaches. Returns nullptr when the window cannot be created. The window owns
// itself and is freed when destroyed.
HWND createMainWindow(HINSTANCE instance, ClickHandlers handlers, MainWindowOptions options = {});

// UI thread: runs the work posted so far and shows the log lines it added. The message loop
// calls it after every message; the window calls it on its wake-up message, so posted work
// also runs inside modal loops (moving or sizing the window).
void runPostedWork();

// UI thread: waits for one message, handles it, then runs the posted work. Returns false on
// WM_QUIT (or when the thread's queue fails).
bool pumpOneMessage(HWND mainWindow);

// UI thread: the message loop, until WM_QUIT.
void runMessageLoop(HWND mainWindow);

}  // namespace ta
