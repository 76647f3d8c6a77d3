// Windows only. Running one adb command once the program path is known; runADB adds the set-up.
// Kept apart from runADB so it can run any program, test doubles among them.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/result.h"

namespace ta {

// Runs `program` hidden with `args` within `limit`. Exit status 0: standard output, trimmed.
// Any other status: an error with standard error trimmed, or standard output trimmed when that
// is empty (possibly an empty text). Past the limit: the child and everything it started are
// ended, and the error reads "<Timeout> (<limit>)" in the language current at that moment.
// A program that cannot be started gives the system's error text.
Result<std::string> runProgram(const std::string& program, std::chrono::seconds limit,
                               const std::vector<std::string>& args);

}  // namespace ta
