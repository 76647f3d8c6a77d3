// What adb itself says whatever unit stands behind it, shared by the two stand-ins for adb: the
// simulated unit (sim_unit.h) and the tests' double (tools/adb_double). Each keeps its own
// answers where they differ: the double lists units with bare line feeds from its environment,
// the simulated unit with CRLF from its configuration, and only the simulated unit has state.
#pragma once

#include <string>
#include <string_view>

namespace ta::adb_replies {

// Standard error of a command addressed with "-s SERIAL" to a unit that is not attached (adb 29,
// exit status 1).
inline std::string deviceNotFound(std::string_view serial) {
  return "error: device '" + std::string(serial) + "' not found\n";
}

// Standard error of a command addressed to a listed unit that is offline, or that waits for the
// user's permission (exit status 1).
inline std::string deviceOffline() { return "error: device offline\n"; }
inline std::string deviceUnauthorized() {
  return "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb "
         "kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your "
         "device.\n";
}

// Standard error of a command adb does not know.
inline std::string unknownCommand(std::string_view word) {
  return "adb: unknown command " + std::string(word) + "\n";
}

}  // namespace ta::adb_replies
