// adb tooling as the rest of the program sees it: obtaining adb once per process and running
// adb commands. Declarations are portable; the implementations are Windows-only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace ta {

// Runs adb with `args` (each element one argument) as a hidden child process bounded by
// `limit`. Returns its standard output with surrounding white space removed, or an error whose
// text is meant for the user. Flows take this as a parameter so tests can stand in for adb.
using RunADB = std::function<Result<std::string>(std::chrono::seconds limit,
                                                  const std::vector<std::string>& args)>;

// The full path of a usable "adb.exe": found, or downloaded and unpacked on the first call of
// the process. The first outcome, success or failure, holds for the rest of the process.
Result<std::string> ensureADB();

// The program's one way to run adb: ensureADB, then the command.
Result<std::string> runADB(std::chrono::seconds limit, const std::vector<std::string>& args);

}  // namespace ta
