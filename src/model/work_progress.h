// What the taskbar button shows of long work: Install and Remove, and the first download of adb.
// The window only carries out the state it is given (ITaskbarList3); every decision is here.
// Portable; used on the UI thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace ta {

enum class TaskbarMode { None, Indeterminate, Normal, Error };

struct TaskbarProgress {
  TaskbarMode mode = TaskbarMode::None;
  uint64_t done = 0, total = 0;  // the bar's value, for Normal

  friend bool operator==(const TaskbarProgress&, const TaskbarProgress&) = default;
};

class WorkProgress {
 public:
  // Parts of one step on the bar: a step's download moves it within its step.
  static constexpr uint64_t kStepParts = 1000;

  // A click on Connect, Install or Remove: the error of the last work is not shown any more.
  void clicked();

  // Install or Remove: counted in steps once the step count is known, nothing counted before.
  void flowStarted();
  void stepsKnown(int count);
  void stepDone(int number);  // steps 1..number are done
  // Bytes of the current step's download, and its announced length if any.
  void stepBytes(uint64_t received, std::optional<uint64_t> length);
  void flowEnded(bool succeeded);

  // The first download of adb, by whatever work first needs adb (Connect, Install or Remove).
  void adbDownloadStarted();
  void adbBytes(uint64_t received, std::optional<uint64_t> length);
  void adbDownloadEnded(bool succeeded);

  TaskbarProgress shown() const;

 private:
  static TaskbarProgress inRed(TaskbarProgress at);
  static std::optional<uint64_t> partsOf(uint64_t received, std::optional<uint64_t> length);

  bool flow_ = false, adb_ = false, failed_ = false;
  int steps_ = -1;  // unknown
  int stepsDone_ = 0;
  uint64_t stepParts_ = 0;            // of the current step
  std::optional<uint64_t> adbParts_;  // none while the length is unknown
  TaskbarProgress failedAt_;
};

}  // namespace ta
