/*
 * Runs a program as a hidden child and turns what became of it into trimmed output or an Error.
 * runADB gets the path from ensureADB and hands it to runProgram, which looks at a failed start,
 * then the time-out, then the exit status.
 */
#include "adb/adb_runner_win.h"

#include "adb/adb_failure.h"
#include "adb/provisioning_win.h"
#include "model/lang.h"
#include "platform/process_win.h"
#include "platform/system_codes.h"
#include "platform/text.h"

namespace ta {

static_assert(code::kStatusDllNotFound == STATUS_DLL_NOT_FOUND);
static_assert(code::kStatusInvalidImageFormat == 0xC000007B);  // not in winnt.h

namespace {

// No window and no console that the user could see; everything else at its default.
ProcessAttributes hiddenProcess() {
  ProcessAttributes a;
  a.creationFlags = CREATE_NO_WINDOW;
  // Windows ignores showWindow unless this flag is set.
  a.startupFlags = STARTF_USESHOWWINDOW;
  a.showWindow = SW_HIDE;
  return a;
}

}  // namespace

Result<std::string> runProgram(const std::string& program, std::chrono::seconds limit,
                               const std::vector<std::string>& args) {
  Result<ChildOutcome> run = runChild(program, args, limit, hiddenProcess());
  if (!run) return run.error();
  const ChildOutcome& child = run.value();
  // Checked before the exit code, which says nothing about the command's own result once the child
  // was ended at the limit.
  if (child.timedOut) return adbTimeOutFailure(limit, currentLang());
  if (child.exitCode == 0) return std::string(trimSpace(child.out));
  Error failure =
      adbExitFailure(static_cast<int>(child.exitCode), child.out, child.err, currentLang());
  // adbExitFailure is not given the path, so the subject is filled in here.
  if (failure.fault == Fault::ADBFileMissing) failure.subject = program;
  return failure;
}

Result<std::string> runADB(std::chrono::seconds limit, const std::vector<std::string>& args) {
  Result<std::string> adb = ensureADB();
  if (!adb) return adb.error();
  return runProgram(adb.value(), limit, args);
}

}  // namespace ta
