#include "activation/step_runner.h"

#include <chrono>
#include <utility>

#include "adb/adb_failure.h"
#include "device/device_state.h"
#include "device/not_found_causes.h"
#include "model/error_text.h"
#include "model/lang.h"
#include "model/system_hints.h"
#include "model/text_format.h"
#include "model/ui.h"
#include "platform/system_look.h"
#include "platform/text.h"

namespace ta {
namespace {

constexpr std::chrono::seconds kStepADBLimit{600};
constexpr std::string_view kComponentMark = "{apk}";

// Removes the step's component file on every way out of the step.
class ComponentFile {
 public:
  ComponentFile(const RemoveFile& remove, std::string path)
      : remove_(remove), path_(std::move(path)) {}
  ~ComponentFile() { remove_(path_); }
  ComponentFile(const ComponentFile&) = delete;
  ComponentFile& operator=(const ComponentFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  const RemoveFile& remove_;
  std::string path_;
};

// A step line with number, count and display name, re-rendered in the language of the moment.
void logStepLine(LangText field, int number, int count, const std::string& name) {
  logL([field, number, count, name](const Lang& l) {
    return formatText(l.*field, {number, count, name});
  });
}

void postProgress(std::function<void(View&)> apply) {
  ui::post([apply = std::move(apply)] {
    if (View* v = ui::view()) apply(*v);
  });
}

// A line of Android's report of an exception in a shell command: the frame a command tool
// writes ("Exception occurred while executing 'put':", "Security exception: ..."), or the
// exception itself ("java.lang.SecurityException: ..."). Android without adb's shell protocol v2
// ends such a command with success status.
bool isExceptionLine(std::string_view line) {
  line = trimSpace(line);
  if (line.starts_with("Exception occurred while executing") ||
      line.starts_with("Security exception:"))
    return true;
  const size_t colon = line.find(':');
  const std::string_view name = line.substr(0, colon);
  return colon != std::string_view::npos && name.starts_with("java.lang.") &&
         name.ends_with("Exception") && name.find(' ') == std::string_view::npos;
}

bool reportsException(std::string_view output) {
  for (std::string_view line : splitLines(output))
    if (isExceptionLine(line)) return true;
  return false;
}

// A line "package:..." of `pm path`.
bool namesPackage(std::string_view output) {
  for (std::string_view line : splitLines(output))
    if (trimSpace(line).starts_with("package:")) return true;
  return false;
}

// A silent end with a status the unit's shell gives (0 to 255), not one of Windows' own (a crash,
// the loader).
bool endedOnTheUnit(const Error& silent) { return silent.code >= 0 && silent.code <= 255; }

// Who holds adb's port, named as the look names a program (in the language of the moment); empty
// when the look finds none (a port that Windows keeps for itself, say).
std::string adbPortHolder(const StepDeps& deps) {
  if (!deps.lookAtSystem) return {};
  for (const ADBProcess& p : deps.lookAtSystem(PortHolders::AnyProgram).adbProcesses)
    if (p.holdsADBPort && !p.ownADBFile) return describeADBProcess(p, currentLang());
  return {};
}

// The hint of a step's failed adb command: the system's own faults first, then adb's words.
std::optional<Hint> stepFailureHint(const StepDeps& deps, const Error& failure, LangText button,
                                    const std::string& displayName) {
  if (std::optional<Hint> hint = systemFailureHint(failure)) return hint;
  const std::optional<ADBCause> cause = adbFailureCause(failure);
  if (!cause) return std::nullopt;
  if (cause->hint == &Lang::StepADBPortTaken) {
    if (std::string holder = adbPortHolder(deps); !holder.empty())
      return Hint{&Lang::StepADBPortHolder, std::move(holder), button};
  }
  switch (cause->arg) {
    case CauseArg::Button:
      return Hint{cause->hint, "", button};
    case CauseArg::StepName:
      return Hint{cause->hint, displayName};
    case CauseArg::None:
      break;
  }
  return Hint{cause->hint, ""};
}

// The unit's own answer to `pm path`: a line "package:PATH" for a package it has; for one it
// does not have, nothing at all, whatever the status it ends with (1 where adb speaks the shell
// protocol v2; 0 on older Android, whose shell reports no status). Anything else it says, an
// error of adb's or a time-out, is no proof. The query is part of the step and has the step's
// time limit.
bool unitLacksPackage(const StepDeps& deps, const std::string& package) {
  const Result<std::string> answer =
      deps.runADB(kStepADBLimit, {"-s", identifiedDevice().serial, "shell", "pm", "path", package});
  if (!answer) return answer.error().fault == Fault::ADBSilent && endedOnTheUnit(answer.error());
  return !judgeStepOutput(answer.value()) && !namesPackage(answer.value());
}

StepOutcome runCommand(const StepDeps& deps, const std::string& adb,
                       const std::optional<std::string>& componentPath, LangText button,
                       const std::string& displayName) {
  const Result<std::string> output =
      deps.runADB(kStepADBLimit, stepArguments(identifiedDevice().serial, adb, componentPath));
  const Status failed = output ? judgeStepOutput(output.value()) : output.status();
  if (!failed) return {};
  // A removal interrupted earlier fails every later time ("Failure [DELETE_FAILED_INTERNAL_ERROR]"
  // from real adb 29): done, where the unit says the package is gone.
  if (const std::optional<std::string> package = uninstalledPackage(adb);
      package && unitLacksPackage(deps, *package))
    return {std::nullopt, std::nullopt, true};
  return {failed, stepFailureHint(deps, *failed, button, displayName)};
}

}  // namespace

std::string stepDisplayName(const std::string& name, int number) {
  return name.empty() ? "step " + std::to_string(number) : name;
}

std::vector<std::string> stepArguments(const std::string& serial, std::string_view command,
                                       const std::optional<std::string>& componentPath) {
  std::vector<std::string> args{"-s", serial};
  bool replaced = !componentPath.has_value();
  for (std::string& word : splitFields(command)) {
    if (!replaced) {
      if (const size_t at = word.find(kComponentMark); at != std::string::npos) {
        word.replace(at, kComponentMark.size(), *componentPath);
        replaced = true;
      }
    }
    args.push_back(std::move(word));
  }
  return args;
}

std::optional<std::string> uninstalledPackage(std::string_view command) {
  const std::vector<std::string> words = splitFields(command);
  if (words.size() < 2 || words.front() != "uninstall" || words.back().starts_with('-'))
    return std::nullopt;
  return words.back();
}

Status judgeStepOutput(std::string_view output) {
  const std::string upper = toUpperASCII(output);
  const bool saysFailure =
      upper.find("FAILURE") != std::string::npos || upper.find("ERROR") != std::string::npos;
  if (!saysFailure && !reportsException(output)) return std::nullopt;
  return Error{std::string(trimSpace(output))};
}

StepOutcome executeStep(const StepDeps& deps, const std::string& adb, const std::string& url,
                        const std::string& name, int number, int count, LangText button) {
  const std::string displayName = stepDisplayName(name, number);
  if (url.empty()) {
    logStepLine(&Lang::StepAction, number, count, displayName);
    return runCommand(deps, adb, std::nullopt, button, displayName);
  }

  logStepLine(&Lang::StepDownload, number, count, displayName);
  Result<std::string> downloaded = deps.downloadToTemp(url, number, count, displayName);
  if (!downloaded) {
    // The first part stays in the language of this moment; the fault stays the download's.
    const Error& cause = downloaded.error();
    const Lang& now = currentLang();
    return {Error{formatText("%s: %s", {now.DownloadErr, localErrorText(cause, now)}), cause.fault,
                  cause.code},
            systemFailureHint(cause)};
  }
  const ComponentFile component(deps.removeFile, std::move(downloaded).value());
  logStepLine(&Lang::StepInstall, number, count, displayName);
  return runCommand(deps, adb, component.path(), button, displayName);
}

bool executeSteps(const StepDeps& deps, const std::vector<Step>& steps, LangText button) {
  const int count = static_cast<int>(steps.size());
  postProgress([count](View& v) { v.setProgressRange(count); });
  reportWork([count](WorkProgress& w) { w.stepsKnown(count); });
  if (count == 0) logL([](const Lang& l) { return std::string(l.NoSteps); });
  for (int number = 1; number <= count; ++number) {
    const Step& step = steps[number - 1];
    const StepOutcome outcome =
        executeStep(deps, step.ADB, step.URL, step.Name, number, count, button);
    if (outcome.error) {
      logOutcome([number, count, text = outcome.error->text](const Lang& l) {
        return formatText(l.StepErr, {number, count, text});
      });
      logHint(outcome.hint);
      return false;
    }
    if (outcome.alreadyRemoved)
      logStepLine(&Lang::StepAlreadyRemoved, number, count, stepDisplayName(step.Name, number));
    logL([number, count](const Lang& l) { return formatText(l.StepDone, {number, count}); });
    postProgress([number](View& v) { v.setProgressPos(number); });
    reportWork([number](WorkProgress& w) { w.stepDone(number); });
  }
  logOutcome([](const Lang& l) { return std::string(l.Done); });
  return true;
}

}  // namespace ta
