// Runs one list of manifest steps against the identified unit, reporting every stage in the
// activity log and counting finished steps in the progress bar.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activation/manifest.h"
#include "adb/run_adb.h"
#include "model/hint.h"
#include "model/lang.h"
#include "platform/result.h"
#include "platform/system_look.h"

namespace ta {

// Downloads a step's component into a new temporary file and returns its full path. The step
// number, count and display name serve only the progress lines it logs. On failure no file
// remains.
using DownloadToTemp = std::function<Result<std::string>(
    const std::string& url, int number, int count, const std::string& displayName)>;

// Deletes a file; the outcome is not looked at.
using RemoveFile = std::function<void(const std::string& path)>;

struct StepDeps {
  RunADB runADB;
  DownloadToTemp downloadToTemp;
  RemoveFile removeFile;
  // Looks at the system when adb could not start its server, to name the program that holds
  // adb's port; none: the hint names no program.
  LookAtSystem lookAtSystem = nullptr;
};

// `name`, or "step N" (the same in every language) when it is empty.
std::string stepDisplayName(const std::string& name, int number);

// The adb arguments of a step: "-s", the serial, then the command's words (split at white space,
// no quoting). With a downloaded file, the first "{apk}" is replaced by its path after the
// split, so the path stays inside one argument even when it contains spaces.
std::vector<std::string> stepArguments(const std::string& serial, std::string_view command,
                                       const std::optional<std::string>& componentPath);

// adb ends with success status even when the command failed; its output tells. Output holding
// "FAILURE" or "ERROR" in any letter case fails, with the trimmed output as the error text; so
// does output with a line of Android's report of an exception ("Exception occurred while
// executing ...", "java.lang.SecurityException: ...", "Security exception: ..."), which Android
// without adb's shell protocol v2 gives with success status.
Status judgeStepOutput(std::string_view output);

// The package of a removal step: the last word of a command "uninstall [OPTIONS] PKG".
std::optional<std::string> uninstalledPackage(std::string_view command);

// How a step ended. Failed: `error` (its text goes into the step-error line) and the hint for the
// line after it, if the cause can be told. Done: no error; `alreadyRemoved` when it was a removal
// whose package the unit no longer has.
struct StepOutcome {
  Status error;
  std::optional<Hint> hint;
  bool alreadyRemoved = false;
};

// Runs one step: download (if it has a URL), adb command, judgement. The component file is
// removed when the step ends, whatever the outcome. A removal step that fails counts as done
// only when the unit says the package is not installed (`pm path` says nothing, whatever its
// status). `button` is the caption of the button that started the run, for the hints.
StepOutcome executeStep(const StepDeps& deps, const std::string& adb, const std::string& url,
                        const std::string& name, int number, int count, LangText button);

// Runs the steps in order and stops at the first failing one, whose step-error line is followed
// by its hint. Sets the progress range to the number of steps and moves the position after every
// finished step; logs "Done" at the end, after a line saying so when there were no steps.
// True when every step succeeded (what the taskbar button shows; the user reads the log).
bool executeSteps(const StepDeps& deps, const std::vector<Step>& steps, LangText button);

}  // namespace ta
