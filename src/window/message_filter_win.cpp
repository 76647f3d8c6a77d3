/*
 * Reduces the per-window message filter call to a plain success flag.
 */
#include "window/message_filter_win.h"

namespace ta {

bool hearFromLowerIntegrity(HWND window, UINT message) {
  return ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr) != 0;
}

}  // namespace ta
