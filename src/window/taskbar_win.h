// Windows only. The taskbar button's progress (ITaskbarList3) and the flash that calls the user
// back: thin calls that carry out what the model decided (WorkProgress).
#pragma once

#include <windows.h>

#include <memory>

#include "model/work_progress.h"

namespace ta {

// Where the taskbar button's state goes; the shell's ITaskbarList3, or a test's recorder.
class TaskbarButton {
 public:
  virtual ~TaskbarButton() = default;
  virtual void show(const TaskbarProgress& progress) = 0;
};

// The shell's taskbar button of `window`, or nullptr when the shell has none (no Explorer).
// Created only after the window's TaskbarButtonCreated message.
std::unique_ptr<TaskbarButton> shellTaskbarButton(HWND window);

// The name of the message the shell sends when the window's taskbar button exists.
inline constexpr wchar_t kTaskbarButtonCreated[] = L"TaskbarButtonCreated";

}  // namespace ta
