#include "model/work_progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ta {
namespace {

std::string said(const TaskbarProgress& p) {
  static const char* const modes[] = {"none", "indeterminate", "normal", "error"};
  return std::string(modes[static_cast<int>(p.mode)]) +
         (p.mode == TaskbarMode::Normal || p.mode == TaskbarMode::Error
              ? " " + std::to_string(p.done) + "/" + std::to_string(p.total)
              : "");
}

using Event = std::function<void(WorkProgress&)>;

// What the taskbar button shows after each event of a journey.
std::vector<std::string> journey(const std::vector<Event>& events) {
  WorkProgress w;
  std::vector<std::string> out;
  for (const Event& e : events) {
    e(w);
    out.push_back(said(w.shown()));
  }
  return out;
}

TEST(WorkProgress, AnInstallCountsStepsAndEachDownloadMovesWithinItsStep) {
  EXPECT_EQ(journey({
                [](WorkProgress& w) { w.flowStarted(); },  // the manifest is being fetched
                [](WorkProgress& w) { w.stepsKnown(2); },
                [](WorkProgress& w) { w.stepBytes(0, 400); },
                [](WorkProgress& w) { w.stepBytes(100, 400); },
                [](WorkProgress& w) { w.stepBytes(400, 400); },  // adb's command still to come
                [](WorkProgress& w) { w.stepDone(1); },
                [](WorkProgress& w) { w.stepBytes(5, std::nullopt); },  // no length: stays
                [](WorkProgress& w) { w.stepDone(2); },
                [](WorkProgress& w) { w.flowEnded(true); },
            }),
            (std::vector<std::string>{"indeterminate", "normal 0/2000", "normal 0/2000",
                                      "normal 249/2000", "normal 999/2000", "normal 1000/2000",
                                      "normal 1000/2000", "normal 2000/2000", "none"}));
}

TEST(WorkProgress, AFailureShowsRedWhereItStoppedUntilTheNextClick) {
  EXPECT_EQ(
      journey({
          [](WorkProgress& w) { w.flowStarted(); }, [](WorkProgress& w) { w.stepsKnown(4); },
          [](WorkProgress& w) { w.stepDone(1); }, [](WorkProgress& w) { w.flowEnded(false); },
          [](WorkProgress& w) { w.clicked(); },
          // A failed manifest fetch: nothing was counted, the red bar is full.
          [](WorkProgress& w) { w.flowStarted(); }, [](WorkProgress& w) { w.flowEnded(false); },
          [](WorkProgress& w) { w.flowStarted(); },  // a new Install clears it too
          [](WorkProgress& w) { w.stepsKnown(0); },  // an empty list: nothing to count
      }),
      (std::vector<std::string>{"indeterminate", "normal 0/4000", "normal 1000/4000",
                                "error 1000/4000", "none", "indeterminate", "error 1/1",
                                "indeterminate", "indeterminate"}));
}

TEST(WorkProgress, TheFirstAdbDownloadShowsItsBytesInConnectAndInsideAStep) {
  // During Connect: bytes once the length is known; cleared after success, red after failure.
  EXPECT_EQ(journey({
                [](WorkProgress& w) { w.adbDownloadStarted(); },
                [](WorkProgress& w) { w.adbBytes(50, 200); },
                [](WorkProgress& w) { w.adbDownloadEnded(true); },
                [](WorkProgress& w) { w.adbDownloadStarted(); },
                [](WorkProgress& w) { w.adbBytes(50, std::nullopt); },
                [](WorkProgress& w) { w.adbDownloadEnded(false); },
                [](WorkProgress& w) { w.clicked(); },
            }),
            (std::vector<std::string>{"indeterminate", "normal 249/1000", "none", "indeterminate",
                                      "indeterminate", "error 1/1", "none"}));
  // Inside Install's first step: the download's own bar, then the flow's again; its failure
  // is the step's, shown when the flow ends.
  EXPECT_EQ(journey({
                [](WorkProgress& w) { w.flowStarted(); },
                [](WorkProgress& w) { w.stepsKnown(2); },
                [](WorkProgress& w) { w.adbDownloadStarted(); },
                [](WorkProgress& w) { w.adbBytes(100, 100); },
                [](WorkProgress& w) { w.adbDownloadEnded(false); },
                [](WorkProgress& w) { w.flowEnded(false); },
            }),
            (std::vector<std::string>{"indeterminate", "normal 0/2000", "indeterminate",
                                      "normal 999/1000", "normal 0/2000", "error 0/2000"}));
}

}  // namespace
}  // namespace ta
