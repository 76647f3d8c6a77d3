// Windows only. Drives a running TirvaActivator.exe from outside, as an automation tool does:
// finds its top-level window by process, its controls by class name and text, and reads and
// sends only standard window messages.
#pragma once

#include <windows.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/handle_win.h"

namespace ta::uitest {

// The program's path as Windows sees it; a Unix path (as CTest passes it under Wine) becomes
// a path on Wine's Z: drive.
std::wstring windowsPath(const std::string& path);

// The path given on the command line, or TirvaActivator.exe next to the test program.
std::wstring programPath(int argc, char** argv);

std::wstring textOf(HWND h);  // WM_GETTEXT, across processes
// The text as the control shows it: an access key's "&" left out, "&&" shown as "&".
std::wstring shownText(HWND h);
std::wstring classOf(HWND h);
std::vector<HWND> childrenOf(HWND top);

// The first child of `cls` whose shown text is `text`; nullptr when there is none.
HWND findChild(HWND top, const wchar_t* cls, const std::wstring& text);
// Every child of `cls` whose style has all bits of `styleBits`.
std::vector<HWND> findChildren(HWND top, const wchar_t* cls, LONG_PTR styleBits = 0);

// The visible top-level window of process `pid` (not an owned one), or nullptr.
HWND visibleTopWindowOf(DWORD pid);

// The program started as a user starts it, with the system's default error mode; ended when this
// object goes.
class RunningProgram {
 public:
  explicit RunningProgram(const std::wstring& exe);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  std::chrono::steady_clock::time_point startedAt() const { return startedAt_; }

  // The visible top-level window of the process, waiting up to `timeout` for it.
  HWND waitForWindow(std::chrono::milliseconds timeout);
  // True once the process has ended, waiting up to `timeout` for it.
  bool waitForExit(std::chrono::milliseconds timeout);

 private:
  UniqueHandle process_;
  DWORD pid_ = 0;
  std::chrono::steady_clock::time_point startedAt_;
};

// The work area of the monitor `h` is on: the screen without the task bar, in physical pixels.
RECT workAreaOf(HWND h);

// What a user could not see or reach of the controls of `top`, one text per fault: a control
// that is empty, sticks out of the window's client area, overlaps another control, or sticks out
// of the group box it sits in. Empty when every control is whole.
std::vector<std::string> cutOffControls(HWND top);

// Selects item `index` of a drop-down list as a user would: the selection, then the
// CBN_SELCHANGE notification to the list's parent.
void selectItem(HWND comboBox, int index);

// Presses `keys` together as a user does, through SendInput (which reaches the window in front,
// under Wine as on Windows), releases them in reverse order, and gives the window a moment.
void press(std::initializer_list<WORD> keys);

// Types `text` character by character as a keyboard of any layout does (KEYEVENTF_UNICODE, which
// the window receives as WM_CHAR), and gives the window a moment.
void typeCharacters(const std::wstring& text);

// Types `keys` one after another, each pressed and released, and gives the window a moment.
void typeKeys(const std::vector<WORD>& keys);

// The control that has the keyboard focus in `top`'s thread (another process's window).
HWND focusIn(HWND top);

// Waits up to `limit` for `done`; true when it held.
template <class Pred>
bool within(std::chrono::milliseconds limit, Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace ta::uitest
