// The floors of the start-up and memory figures: the least a Win32 program does to show a window
// with a button and a multi-line edit. It registers a class, opens one titled window with the two
// controls, shows it and runs its message loop until the window is closed. Built twice: without
// any manifest (bench_bare_window) and with the program's own manifest, common controls v6 and
// DPI awareness (bench_bare_window_manifest), so the two floors show what the manifest costs.
// Its start-up marks come from the same code as the program's (platform/time_marks.h).
#include <windows.h>

#include "platform/time_marks.h"

namespace {

LRESULT CALLBACK windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      TA_MARK("window created");
      const auto instance = reinterpret_cast<CREATESTRUCTW*>(lp)->hInstance;
      // With the manifest, the first control loads common controls v6 (and its themes).
      CreateWindowExW(0, L"BUTTON", L"Connect", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 100,
                      28, h, reinterpret_cast<HMENU>(1), instance, nullptr);
      TA_MARK("button created");
      CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 10, 50, 600,
                      460, h, reinterpret_cast<HMENU>(2), instance, nullptr);
      TA_MARK("controls created");
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  TA_MARK("wWinMain");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = L"BenchBareWindow";
  if (!RegisterClassExW(&wc)) return 1;
  TA_MARK("class registered");
  const HWND h =
      CreateWindowExW(0, wc.lpszClassName, L"Bare window", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 640, 560, nullptr, nullptr, instance, nullptr);
  if (!h) return 1;
  ShowWindow(h, showCommand);
  TA_MARK("visible");
  UpdateWindow(h);
  TA_MARK("window shown");
  MSG msg;
  bool idle = false;
  for (;;) {
    if (!idle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      idle = true;
      TA_MARK("first idle");
      TA_MARKS_REPORT();
    }
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
