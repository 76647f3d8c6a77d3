// What a failed adb run becomes, and why it failed where adb's own words tell. Portable: the
// Windows runner (adb_runner_win.h) hands over adb's exit status and its two streams.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "model/lang.h"
#include "platform/result.h"

namespace ta {

// The error of an adb run that ended with a failure status. Its text: standard error without
// adb's server-start notices ("* daemon not running; starting now at tcp:5037", "* daemon
// started successfully", ...), trimmed, or standard output trimmed where that is empty. Where
// adb says nothing, or nothing after a prefix ending in ":" ("adb: failed to install FILE:"),
// `lang`'s ADBExit names the exit status in its place. Its fault: ADBServerRestarted where the
// notices came, else ADBSilent, ADBNothingAfterPrefix or ADBFailed; its code: the exit status.
// A silent end with a status of the loader (a file of adb missing or damaged) is ADBFileMissing,
// its text `lang`'s ErrADBFiles; the caller names the program in `subject`.
Error adbExitFailure(int exitStatus, std::string_view out, std::string_view err, const Lang& lang);

// A run past its time limit: "<Timeout> (<limit>)" in `lang`; fault ADBTimedOut, code the limit
// in seconds.
Error adbTimeOutFailure(std::chrono::seconds limit, const Lang& lang);

// Whether adb got to work before a runADB failed: its error is one of adbExitFailure's or
// adbTimeOutFailure's, or words alone (adb's own, as a stand-in of adb gives them). Not after a
// failed set-up (the download, the archive, the private folder), nor when adb could not be
// started or did not load a file of its own (ProgramNotStarted, ADBFileMissing): then nothing
// was asked of adb, and its outcome holds until the program is started again.
bool adbWorked(const Error& failure);

// What the hint of a cause says besides its text: nothing, the button that ran (Install or
// Remove), or the failing step's display name.
enum class CauseArg { None, Button, StepName };

// A cause told from adb's words or its fault: the Lang text of its hint and what that takes.
struct ADBCause {
  LangText hint;
  CauseArg arg;

  friend bool operator==(const ADBCause&, const ADBCause&) = default;
};

// The cause of an adb command's failure (an error of adbExitFailure or adbTimeOutFailure, or a
// step's output that reported a failure), from adb's wording in real adb 29 and in the newer
// "adb:" and "adb.exe:" forms; none where the failure cannot be told.
std::optional<ADBCause> adbFailureCause(const Error& error);

}  // namespace ta
