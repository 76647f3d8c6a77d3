// Entry point of TirvaActivator.exe.
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <thread>

#include "shell/lang.h"
#include "shell/main_window_win.h"
#include "shell/ui.h"

namespace {

// Greets the user shortly after start. Posting before the window exists is safe: the work
// waits in the queue until the window attaches.
void startStartupTask() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ta::logL([](const ta::Lang& l) { return l.Hint1; });
    ta::logL([](const ta::Lang& l) { return l.Hint2; });
  }).detach();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // Load DLLs from System32 only: a DLL dropped beside the program is never picked up.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  startStartupTask();

  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  ta::ClickHandlers handlers{
      .onConnect = [] {},    // wired by the device and activation subsystems
      .onActivate = [] {},   // wired by the device and activation subsystems
      .onUninstall = [] {},  // wired by the device and activation subsystems
  };
  if (const HWND window = ta::createMainWindow(instance, std::move(handlers),
                                               {.quitOnDestroy = true, .showCommand = showCommand}))
    ta::runMessageLoop(window);

  // End at once, as the user closed the window: background work is abandoned, and no static
  // object is destroyed while a background thread may still be using it.
  ExitProcess(0);
}
