/*
 * Builds process-start attributes; Windows heeds SW_HIDE only when STARTF_USESHOWWINDOW is set
 * too.
 */
#include "adb/hidden_proc_win.h"

namespace ta {

ProcessAttributes hiddenProc() {
  ProcessAttributes a;
  a.creationFlags = CREATE_NO_WINDOW;
  a.startupFlags = STARTF_USESHOWWINDOW;
  a.showWindow = SW_HIDE;
  return a;
}

}  // namespace ta
