#include "activation/step_runner.h"

#include <chrono>
#include <utility>

#include "device/device_state.h"
#include "model/lang.h"
#include "model/text_format.h"
#include "model/ui.h"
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

Status runCommand(const StepDeps& deps, const std::string& adb,
                  const std::optional<std::string>& componentPath) {
  const Result<std::string> output =
      deps.runADB(kStepADBLimit, stepArguments(identifiedDevice().serial, adb, componentPath));
  if (!output) return output.error();
  return judgeStepOutput(output.value());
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

Status judgeStepOutput(std::string_view output) {
  const std::string upper = toUpperASCII(output);
  if (upper.find("FAILURE") == std::string::npos && upper.find("ERROR") == std::string::npos)
    return std::nullopt;
  return Error{std::string(trimSpace(output))};
}

Status executeStep(const StepDeps& deps, const std::string& adb, const std::string& url,
                   const std::string& name, int number, int count) {
  const std::string displayName = stepDisplayName(name, number);
  if (url.empty()) {
    logStepLine(&Lang::StepAction, number, count, displayName);
    return runCommand(deps, adb, std::nullopt);
  }

  logStepLine(&Lang::StepDownload, number, count, displayName);
  Result<std::string> downloaded = deps.downloadToTemp(url, number, count, displayName);
  if (!downloaded) {
    // The first part stays in the language of this moment.
    return Error{formatText("%s: %s", {currentLang().DownloadErr, downloaded.error().text})};
  }
  const ComponentFile component(deps.removeFile, std::move(downloaded).value());
  logStepLine(&Lang::StepInstall, number, count, displayName);
  return runCommand(deps, adb, component.path());
}

bool executeSteps(const StepDeps& deps, const std::vector<Step>& steps) {
  const int count = static_cast<int>(steps.size());
  postProgress([count](View& v) { v.setProgressRange(count); });
  reportWork([count](WorkProgress& w) { w.stepsKnown(count); });
  for (int number = 1; number <= count; ++number) {
    const Step& step = steps[number - 1];
    if (const Status failed = executeStep(deps, step.ADB, step.URL, step.Name, number, count)) {
      logOutcome([number, count, text = failed->text](const Lang& l) {
        return formatText(l.StepErr, {number, count, text});
      });
      return false;
    }
    logL([number, count](const Lang& l) { return formatText(l.StepDone, {number, count}); });
    postProgress([number](View& v) { v.setProgressPos(number); });
    reportWork([number](WorkProgress& w) { w.stepDone(number); });
  }
  logOutcome([](const Lang& l) { return std::string(l.Done); });
  return true;
}

}  // namespace ta
