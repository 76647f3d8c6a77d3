#include "window/keyboard_win.h"

#include <commctrl.h>

namespace ta {
namespace {

LRESULT CALLBACK logKeys(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (msg) {
    case WM_GETDLGCODE: {
      // A read-only log wants the arrows and characters (Ctrl+C), but none of the keys that move
      // between controls or press a button.
      const LRESULT code = DefSubclassProc(h, msg, wp, lp);
      return code & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    case WM_KEYDOWN:
      if (wp == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
        SendMessageW(h, EM_SETSEL, 0, -1);
        return 0;
      }
      if (wp == VK_ESCAPE) return 0;
      break;
    case WM_CHAR:
      if (wp == VK_ESCAPE || wp == 1 /* Ctrl+A */) return 0;
      break;
    default:
      break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

}  // namespace

void giveDialogKeysToTheWindow(HWND logView) { SetWindowSubclass(logView, logKeys, 1, 0); }

}  // namespace ta
