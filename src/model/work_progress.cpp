#include "model/work_progress.h"

#include <algorithm>

namespace ta {

void WorkProgress::clicked() { failed_ = false; }

void WorkProgress::flowStarted() {
  flow_ = true;
  failed_ = false;
  steps_ = -1;
  stepsDone_ = 0;
  stepParts_ = 0;
}

void WorkProgress::stepsKnown(int count) { steps_ = std::max(count, 0); }

void WorkProgress::stepDone(int number) {
  stepsDone_ = number;
  stepParts_ = 0;
}

void WorkProgress::stepBytes(uint64_t received, std::optional<uint64_t> length) {
  stepParts_ = partsOf(received, length).value_or(0);
}

void WorkProgress::flowEnded(bool succeeded) {
  if (!succeeded) failedAt_ = inRed(shown());
  flow_ = false;
  failed_ = !succeeded;
}

void WorkProgress::adbDownloadStarted() {
  adb_ = true;
  adbParts_.reset();
}

void WorkProgress::adbBytes(uint64_t received, std::optional<uint64_t> length) {
  adbParts_ = partsOf(received, length);
}

void WorkProgress::adbDownloadEnded(bool succeeded) {
  // Inside Install or Remove the step that needed adb reports the failure with the flow.
  if (!succeeded && !flow_) {
    failedAt_ = inRed(shown());
    failed_ = true;
  }
  adb_ = false;
}

// The bar where the work stopped, in the error state; a bar that counted nothing is full.
TaskbarProgress WorkProgress::inRed(TaskbarProgress at) {
  if (at.mode != TaskbarMode::Normal) return {TaskbarMode::Error, 1, 1};
  return {TaskbarMode::Error, at.done, at.total};
}

std::optional<uint64_t> WorkProgress::partsOf(uint64_t received, std::optional<uint64_t> length) {
  if (!length || *length == 0) return std::nullopt;
  // Never the whole step: what follows the download (adb's command) is still to come.
  return std::min(received, *length) * (kStepParts - 1) / *length;
}

TaskbarProgress WorkProgress::shown() const {
  if (adb_) {
    if (!adbParts_) return {TaskbarMode::Indeterminate};
    return {TaskbarMode::Normal, *adbParts_, kStepParts};
  }
  if (flow_) {
    if (steps_ <= 0) return {TaskbarMode::Indeterminate};
    const uint64_t total = static_cast<uint64_t>(steps_) * kStepParts;
    return {TaskbarMode::Normal,
            std::min(total, static_cast<uint64_t>(stepsDone_) * kStepParts + stepParts_), total};
  }
  if (failed_) return failedAt_;
  return {};
}

}  // namespace ta
