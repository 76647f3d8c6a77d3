#include "adb/run_program_win.h"

#include "adb/duration_text.h"
#include "adb/hidden_proc_win.h"
#include "platform/process_win.h"
#include "platform/text.h"
#include "shell/lang.h"

namespace ta {

Result<std::string> runProgram(const std::string& program, std::chrono::seconds limit,
                               const std::vector<std::string>& args) {
  Result<ChildOutcome> run = runChild(program, args, limit, hiddenProc());
  if (!run) return run.error();
  const ChildOutcome& child = run.value();
  if (child.timedOut)
    return Error{std::string(currentLang().Timeout) + " (" + formatDuration(limit) + ")"};
  if (child.exitCode == 0) return std::string(trimSpace(child.out));
  std::string_view reason = trimSpace(child.err);
  if (reason.empty()) reason = trimSpace(child.out);
  return Error{std::string(reason)};
}

}  // namespace ta
