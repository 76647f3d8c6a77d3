#include "window/keyboard_win.h"

#include <commctrl.h>

namespace ta {
namespace {

LRESULT CALLBACK logKeys(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (msg) {
    case WM_GETDLGCODE: {
      // A read-only log wants the arrows and characters (Ctrl+C), but none of the keys that move
      // between controls or press a button. Without DLGC_HASSETSEL the dialog keys do not select
      // all of it when Tab reaches it: the selection stays the user's.
      const LRESULT code = DefSubclassProc(h, msg, wp, lp);
      return code & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE |
                                          DLGC_HASSETSEL);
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

bool drops(DWORD_PTR kind, WPARAM character) {
  return dropsTypedCharacter(static_cast<FocusedControl>(kind), static_cast<char32_t>(character),
                             false);
}

// The dialog keys take a WM_CHAR as an access key when the focused control does not say it wants
// characters (WM_GETDLGCODE without DLGC_WANTCHARS; lParam is the message in question): the
// control says it wants the characters it drops, and then drops them.
LRESULT CALLBACK strayCharacters(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR kind) {
  if (msg == WM_GETDLGCODE) {
    const LRESULT code = DefSubclassProc(h, msg, wp, lp);
    const auto* asked = reinterpret_cast<const MSG*>(lp);
    if (asked && asked->message == WM_CHAR && drops(kind, asked->wParam))
      return code | DLGC_WANTCHARS;
    return code;
  }
  if (msg == WM_CHAR && drops(kind, wp)) return 0;
  return DefSubclassProc(h, msg, wp, lp);
}

}  // namespace

void giveDialogKeysToTheWindow(HWND logView) { SetWindowSubclass(logView, logKeys, 1, 0); }

void dropStrayCharacters(HWND control, FocusedControl kind) {
  SetWindowSubclass(control, strayCharacters, 2, static_cast<DWORD_PTR>(kind));
}

}  // namespace ta
