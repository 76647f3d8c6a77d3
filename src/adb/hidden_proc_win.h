// Windows only. How adb is started: no window and no console that the user could see.
#pragma once

#include "platform/process_win.h"

namespace ta {

// STARTF_USESHOWWINDOW with SW_HIDE, and CREATE_NO_WINDOW; everything else at its default.
ProcessAttributes hiddenProc();

}  // namespace ta
