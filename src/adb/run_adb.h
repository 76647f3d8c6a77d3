// How the subsystems run adb: a function they are handed, so tests can stand in for adb.
// Portable; the program's own runADB (adb_runner_win.h) runs the real one.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace ta {

// Runs adb with `args` (each element one argument) as a hidden child process bounded by
// `limit`. Returns its standard output with surrounding white space removed, or an error whose
// text is meant for the user.
using RunADB = std::function<Result<std::string>(std::chrono::seconds limit,
                                                 const std::vector<std::string>& args)>;

}  // namespace ta
