// What the log says about why adb lists no unit, from what Windows itself knows (SystemLook).
#pragma once

#include <vector>

#include "model/log_book.h"
#include "platform/system_look.h"

namespace ta {

// The lines for the causes the look shows, in this order, each at most once:
// - a USB debugging interface (adb's kind, protocol 01) without a working driver, naming the
//   vendor and product of each such interface ("VID_2207 PID_0006");
// - another adb running, naming the full path of each adb.exe that is not the program's own
//   (paths compared without regard to ASCII letter case, as Windows compares them);
// - a unit in its boot loader (adb's kind, protocol 03).
// Nothing shown, no line. Each line follows the language it is rendered in.
std::vector<Render> notFoundCauseLines(const SystemLook& look);

}  // namespace ta
