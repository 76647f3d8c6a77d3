// Windows only. Running a child program to its end with a deadline, its output captured.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/result.h"

namespace ta {

// How the child's window and console are set up; the rest of the start-up stays at defaults.
struct ProcessAttributes {
  DWORD creationFlags = 0;  // e.g. CREATE_NO_WINDOW
  DWORD startupFlags = 0;   // STARTF_* flags, e.g. STARTF_USESHOWWINDOW
  WORD showWindow = 0;      // used with STARTF_USESHOWWINDOW, e.g. SW_HIDE
};

struct ChildOutcome {
  bool timedOut = false;  // the deadline passed: the child and all it started were ended
  DWORD exitCode = 0;     // valid when !timedOut
  std::string out;        // standard output, byte for byte; empty when timedOut
  std::string err;        // standard error, byte for byte; empty when timedOut
};

// Starts `program` (a full path, UTF-8; no search path) with `args`, each passed as one argument,
// standard input from NUL and standard output and error each through a pipe of its own, drained
// concurrently into memory. Waits until the child has ended and its output is whole, but no
// longer than `limit` from the start. The output is whole when both pipes have reached their
// end, or once no process of the child's is left that could write to them (only the system's
// console host, which never does). When the limit passes first, the child and every process it
// started are ended before this returns. The error is the start failure.
Result<ChildOutcome> runChild(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds limit, const ProcessAttributes& attrs);

// For tests: runChild calls `hook` with the child's process id once the child is in its group
// and before it first runs, so that a test program can end itself at that moment. Null, the
// default, calls nothing.
using BeforeChildRunsHook = void (*)(DWORD childId);
void setBeforeChildRunsHook(BeforeChildRunsHook hook);

}  // namespace ta
