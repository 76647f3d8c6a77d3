// Windows only. Running adb: one command of a known program as a hidden child (runProgram), and
// the program's one way to run adb, which obtains it first (runADB).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/result.h"

namespace ta {

// Runs `program` hidden (no window, no console) with `args` within `limit`. Exit status 0:
// standard output, trimmed. Any other status: adbExitFailure (adb_failure.h) of the status and the
// two streams, in the language current at that moment. Past the limit: the child and everything
// it started are ended, and the error is adbTimeOutFailure in the language of that moment. A
// program that cannot be started gives the system's error text. Kept apart from runADB so it can
// run any program, test doubles among them.
Result<std::string> runProgram(const std::string& program, std::chrono::seconds limit,
                               const std::vector<std::string>& args);

// ensureADB (provisioning_win.h), then the command: a RunADB (run_adb.h). A failed set-up comes
// back unchanged, and no process is started.
Result<std::string> runADB(std::chrono::seconds limit, const std::vector<std::string>& args);

}  // namespace ta
