// Windows only. The look behind SystemLook (system_look.h): the USB device nodes of the device
// tree (SetupAPI, CfgMgr32) and a snapshot of the running processes. Read-only, with the user's
// own rights: no elevation, nothing written, no network.
#pragma once

#include <string_view>

#include "platform/system_look.h"

namespace ta {

// Present USB nodes whose compatible IDs are of adb's kind, and every running adb.exe that can
// be looked at (with PROCESS_QUERY_LIMITED_INFORMATION). `ownADB` is the adb.exe the program
// runs. Paths are given in their long form (8.3 short names expanded, where the file exists),
// so that the program's own adb compares equal however its path was spelled. A part whose
// system calls fail is left empty; nothing is reported about it.
SystemLook lookAtSystem(std::string_view ownADB);

}  // namespace ta
