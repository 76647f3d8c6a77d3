/*
 * Drives a window's taskbar button through the shell's ITaskbarList3. The factory creates and
 * initialises the COM object, then hands its one reference to a ShellTaskbarButton, which releases
 * it when destroyed. A null result means there is no button to drive.
 */
#include "window/taskbar_win.h"

#include <shobjidl.h>

#include "window/system_com_win.h"

namespace ta {
namespace {

// CLSID_TaskbarList and IID_ITaskbarList3 (ShObjIdl_core.h).
constexpr GUID kTaskbarListClass = {
    0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
constexpr GUID kTaskbarList3Interface = {
    0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};

TBPFLAG flagOf(TaskbarMode mode) {
  switch (mode) {
    case TaskbarMode::None:
      return TBPF_NOPROGRESS;
    case TaskbarMode::Indeterminate:
      return TBPF_INDETERMINATE;
    case TaskbarMode::Normal:
      return TBPF_NORMAL;
    case TaskbarMode::Error:
      return TBPF_ERROR;
  }
  // Reached only by a value outside the enumeration; it shows no progress.
  return TBPF_NOPROGRESS;
}

class ShellTaskbarButton final : public TaskbarButton {
 public:
  ShellTaskbarButton(HWND window, ITaskbarList3* list) : window_(window), list_(list) {}
  ~ShellTaskbarButton() override { list_->Release(); }
  // A copy would release the same reference twice.
  ShellTaskbarButton(const ShellTaskbarButton&) = delete;
  ShellTaskbarButton& operator=(const ShellTaskbarButton&) = delete;

  // With Error, done 3 and total 4, the bar is set to three quarters, then switched to the error
  // state. None and Indeterminate ignore both numbers.
  void show(const TaskbarProgress& p) override {
    // The value first: setting it switches an indeterminate or empty button to normal.
    if (p.mode == TaskbarMode::Normal || p.mode == TaskbarMode::Error)
      list_->SetProgressValue(window_, p.done, p.total);
    list_->SetProgressState(window_, flagOf(p.mode));
  }

 private:
  HWND window_;
  ITaskbarList3* list_;
};

}  // namespace

std::unique_ptr<TaskbarButton> shellTaskbarButton(HWND window) {
  ITaskbarList3* list = nullptr;
  if (!com::create(kTaskbarListClass, kTaskbarList3Interface, reinterpret_cast<void**>(&list)))
    return nullptr;
  // HrInit must succeed before other calls on the list. No wrapper owns the reference yet, so
  // failure releases it here.
  if (FAILED(list->HrInit())) {
    list->Release();
    return nullptr;
  }
  return std::make_unique<ShellTaskbarButton>(window, list);
}

}  // namespace ta
