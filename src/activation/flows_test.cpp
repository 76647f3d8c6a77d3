/*
 * Runs the install and removal flows against scripted manifests and scripted adb answers, then
 * compares the view's events, the adb argument lists and the Android IDs fetched with literal
 * expectations. The RunFlow tests call runFlow directly and can look at the results as soon as it
 * returns. The FlowConcurrency tests go through the click handlers, so a test whose flow really
 * starts has to wait for the task's end first. The unit a flow acts on comes from shared device
 * state, which the fixture fills before each test, not from the arguments.
 */
#include "activation/flows.h"

#include <gtest/gtest.h>

#include "device/connect.h"
#include "device/device_state.h"
#include "test_support/failing_thread_starts.h"
#include "test_support/scripted_adb.h"
#include "test_support/ui_test.h"

namespace ta {
namespace {

using Args = std::vector<std::string>;
using Events = std::vector<std::string>;

// Serves manifests in order and records the Android ID of every fetch.
class ScriptedManifests {
 public:
  // Fills the state without the lock, since no fetcher can exist before the constructor returns.
  explicit ScriptedManifests(std::vector<Result<Manifest>> answers)
      : state_(std::make_shared<State>()) {
    state_->answers = std::move(answers);
  }
  FetchManifest fetcher() const {
    // Captures the shared state, not `this`, so the fetcher stays usable on the flow's thread
    // whatever happens to the ScriptedManifests object.
    return [s = state_](const std::string& androidID) {
      std::lock_guard lock(s->mu);
      s->fetchedFor.push_back(androidID);
      // The ID is recorded before this check, so a surplus fetch still shows up in fetchedFor(),
      // and `next` never moves past the end of the answers.
      if (s->next == s->answers.size()) return Result<Manifest>(Error{"unscripted"});
      return s->answers[s->next++];
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while a flow may still be
  // fetching.
  std::vector<std::string> fetchedFor() const {
    std::lock_guard lock(state_->mu);
    return state_->fetchedFor;
  }

 private:
  // One instance is shared by the object and every copy of its fetcher, so all of them advance the
  // same `next`. The mutex covers fetches made on a background thread against reads from the test.
  struct State {
    std::mutex mu;
    std::vector<Result<Manifest>> answers;
    size_t next = 0;
    std::vector<std::string> fetchedFor;
  };
  std::shared_ptr<State> state_;
};

FlowDeps flowDeps(const ScriptedManifests& manifests, const test::ScriptedADB& adb,
                  std::shared_ptr<std::vector<std::string>> removed = nullptr) {
  return {manifests.fetcher(),
          {adb.runner(),
           [](const std::string&, int, int, const std::string&) {
             // The steps in these tests have an empty URL; this text in the log would show that a
             // download was tried.
             return Result<std::string>(Error{"no downloads here"});
           },
           [removed](const std::string& path) {
             // With the default null pointer the path is dropped; otherwise the lambda shares
             // ownership of the list with the test.
             if (removed) removed->push_back(path);
           }}};
}

// The two lists differ in both command and name, so running the wrong one shows in the adb
// arguments and in the log.
const Manifest kBoth{{{"install a", "", "A"}}, {{"uninstall pkg.a", "", "Remove A"}}};

class RunFlow : public test::UiTest {
 protected:
  // The Android ID set here is what the fetch must receive, and SER1 is what must follow "-s" in
  // each command.
  void SetUp() override {
    UiTest::SetUp();
    setIdentifiedDevice({"SER1", "0123456789abcdef"});
    setDeviceSerial("SER1");
  }
};

// The range equals the number of steps, so an empty list gives "range 0" and still ends with
// "Done!". A failed fetch sets no range at all. A failed uninstall is followed by a "pm path"
// query, which is why the lost unit needs two adb answers for Remove but one for Install.
TEST_F(RunFlow, RunsTheKindsListOrLogsTheFetchErrorAndAlwaysGivesTheButtonsBack) {
  const struct {
    const char* what;
    FlowKind kind;
    Result<Manifest> manifest;
    std::vector<Result<std::string>> answers;
    Events shown;
    std::vector<Args> asked;
    Events said;  // announced to a screen reader: the run's outcome lines
  } cases[] = {
      {"fetch fails",
       FlowKind::Install,
       Error{"HTTP 404"},
       {},
       {"log Failed to fetch data: HTTP 404", "buttons 1 1 1"},
       {},
       {"Failed to fetch data: HTTP 404"}},
      {"install runs Steps",
       FlowKind::Install,
       kBoth,
       {std::string("Success")},
       {"range 1", "log Step 1 of 1: A...", "log Step 1 of 1 done", "pos 1", "log Done!",
        "buttons 1 1 1"},
       {{"-s", "SER1", "install", "a"}},
       {"Done!"}},
      {"remove runs UninstallSteps",
       FlowKind::Remove,
       kBoth,
       {std::string("Success")},
       {"range 1", "log Step 1 of 1: Remove A...", "log Step 1 of 1 done", "pos 1", "log Done!",
        "buttons 1 1 1"},
       {{"-s", "SER1", "uninstall", "pkg.a"}},
       {"Done!"}},
      {"remove without uninstall steps",
       FlowKind::Remove,
       Manifest{kBoth.Steps, {}},
       {},
       {"range 0", "log The service gave no steps for this head unit.", "log Done!",
        "buttons 1 1 1"},
       {},
       {"Done!"}},
      {"install with an empty list",
       FlowKind::Install,
       Manifest{},
       {},
       {"range 0", "log The service gave no steps for this head unit.", "log Done!",
        "buttons 1 1 1"},
       {},
       {"Done!"}},
      {"a lost unit during Install: the hint names Install",
       FlowKind::Install,
       kBoth,
       {Error{"error: device 'SER1' not found", Fault::ADBFailed, 1}},
       {"range 1", "log Step 1 of 1: A...",
        "log Step 1 of 1 — error: error: device 'SER1' not found",
        "log The connection to the head unit was lost: check the cable, click “Connect”, then "
        "click “Install” again.",
        "buttons 1 1 1"},
       {{"-s", "SER1", "install", "a"}},
       {"Step 1 of 1 — error: error: device 'SER1' not found",
        "The connection to the head unit was lost: check the cable, click “Connect”, then "
        "click “Install” again."}},
      {"a lost unit during Remove: the hint names Remove (no unit to ask about the package)",
       FlowKind::Remove,
       kBoth,
       {Error{"error: device 'SER1' not found", Fault::ADBFailed, 1},
        Error{"error: device 'SER1' not found", Fault::ADBFailed, 1}},
       {"range 1", "log Step 1 of 1: Remove A...",
        "log Step 1 of 1 — error: error: device 'SER1' not found",
        "log The connection to the head unit was lost: check the cable, click “Connect”, then "
        "click “Remove” again.",
        "buttons 1 1 1"},
       {{"-s", "SER1", "uninstall", "pkg.a"}, {"-s", "SER1", "shell", "pm", "path", "pkg.a"}},
       {"Step 1 of 1 — error: error: device 'SER1' not found",
        "The connection to the head unit was lost: check the cable, click “Connect”, then "
        "click “Remove” again."}},
      {"failing step",
       FlowKind::Install,
       kBoth,
       {std::string("Error: no such package")},
       {"range 1", "log Step 1 of 1: A...", "log Step 1 of 1 — error: Error: no such package",
        "buttons 1 1 1"},
       {{"-s", "SER1", "install", "a"}},
       {"Step 1 of 1 — error: Error: no such package"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh view per row, so that events and announcements of the row before don't count.
    view = test::FakeView{};
    const ScriptedManifests manifests({c.manifest});
    const test::ScriptedADB adb(c.answers);

    runFlow(flowDeps(manifests, adb), c.kind);

    EXPECT_EQ(events(), c.shown);
    // Narrower than the log: step progress and the "no steps" line are shown but must not be
    // announced.
    EXPECT_EQ(view.announced, c.said);
    EXPECT_EQ(adb.argLists(), c.asked);
    EXPECT_EQ(manifests.fetchedFor(), std::vector<std::string>{"0123456789abcdef"});
  }
}

TEST_F(RunFlow, FetchErrorLineFollowsTheLanguageOnlyInItsFirstPart) {
  const ScriptedManifests manifests({Error{"cannot connect"}});
  const test::ScriptedADB adb;
  runFlow(flowDeps(manifests, adb), FlowKind::Install);
  // Runs what the flow posted to the UI before the language changes, so that the rebuild's text is
  // the last event.
  ui::runPosted();
  curLang.store(&langs[2]);
  rebuildLog();
  // The match runs from the end of the time stamp to the line break, so it also proves that
  // nothing follows the cause.
  EXPECT_NE(view.events.back().find("] Daten konnten nicht abgerufen werden: cannot connect\r\n"),
            std::string::npos);
}

// After a Connect whose ID read failed on another unit, Install still fetches for the unit that
// was identified and aims its commands at that unit's serial.
TEST_F(RunFlow, ActsOnTheSerialAndIDReadTogetherNotOnALaterUnreadUnit) {
  // Clears the fixture's unit, so the ID and serial checked below can only come from the two
  // connects.
  setIdentifiedDevice({});
  setDeviceSerial("");
  // Each connect uses two answers: the device list, then the Android ID.
  connectTask(test::ScriptedADB({std::string("UNIT-A\tdevice"), std::string("aaaa1111")}).runner());
  // The answer "null" counts as a failed ID read: the current serial moves on to UNIT-B while the
  // identified pair stays UNIT-A with aaaa1111.
  connectTask(test::ScriptedADB({std::string("UNIT-B\tdevice"), std::string("null")}).runner());
  // Without this the test could pass merely because the second connect had no effect.
  ASSERT_EQ(deviceSerial(), "UNIT-B");

  const ScriptedManifests manifests({kBoth});
  const test::ScriptedADB adb({std::string("Success")});
  runFlow(flowDeps(manifests, adb), FlowKind::Install);

  EXPECT_EQ(manifests.fetchedFor(), std::vector<std::string>{"aaaa1111"});
  EXPECT_EQ(adb.argLists(), (std::vector<Args>{{"-s", "UNIT-A", "install", "a"}}));
}

class FlowConcurrency : public RunFlow {};

TEST_F(FlowConcurrency, HandlersDisableResetTheBarRunInBackgroundAndFetchOnEveryClick) {
  // Installs "b" where kBoth installs "a", so a manifest kept from another click would show in the
  // commands.
  const Manifest second{{{"install b", "", "B"}}, {}};
  // Three answers for three clicks, but only two for adb, because the failed first fetch runs no
  // command.
  const ScriptedManifests manifests({Error{"HTTP 404"}, second, kBoth});
  const test::ScriptedADB adb({std::string("Success"), std::string("Success")});

  onActivate(flowDeps(manifests, adb));
  waitForTaskEnd();
  // The buttons go off and the bar returns to 0 before anything the background task logs.
  EXPECT_EQ(events(), (Events{"buttons 0 0 0", "pos 0", "log Failed to fetch data: HTTP 404",
                              "buttons 1 1 1"}));

  view = test::FakeView{};
  onActivate(flowDeps(manifests, adb));
  waitForTaskEnd();
  EXPECT_EQ(events(), (Events{"buttons 0 0 0", "pos 0", "range 1", "log Step 1 of 1: B...",
                              "log Step 1 of 1 done", "pos 1", "log Done!", "buttons 1 1 1"}));

  view = test::FakeView{};
  onUninstall(flowDeps(manifests, adb));
  waitForTaskEnd();
  EXPECT_EQ(events(), (Events{"buttons 0 0 0", "pos 0", "range 1", "log Step 1 of 1: Remove A...",
                              "log Step 1 of 1 done", "pos 1", "log Done!", "buttons 1 1 1"}));

  EXPECT_EQ(manifests.fetchedFor().size(), 3u);  // each click fetches anew
  EXPECT_EQ(adb.argLists(), (std::vector<Args>{{"-s", "SER1", "install", "b"},
                                               {"-s", "SER1", "uninstall", "pkg.a"}}));
}

// No thread for the flow: the click ends with the reason in the log and all buttons back, as the
// flow's end leaves them; nothing is fetched, and nothing runs on the UI thread. The line is in
// the language of the moment, and follows a later switch like every line, the system's reason
// after it.
TEST_F(FlowConcurrency, AFlowThatCannotStartIsLoggedWithAllButtonsBackAndFetchesNothing) {
  // Scripted to succeed although nothing should use them: a flow that ran anyway would leave its
  // mark in the two emptiness checks.
  const ScriptedManifests manifests({kBoth, kBoth});
  const test::ScriptedADB adb({std::string("Success"), std::string("Success")});
  const test::FailingThreadStarts failing;
  for (void (*handler)(FlowDeps) : {&onActivate, &onUninstall}) {
    view = test::FakeView{};
    // No wait here: no task was started, so the handler itself logs the reason and gives the
    // buttons back.
    handler(flowDeps(manifests, adb));
    EXPECT_EQ(events(),
              (Events{"buttons 0 0 0", "pos 0",
                      "log " + test::FailingThreadStarts::logLine(langs[0]), "buttons 1 1 1"}));
  }
  EXPECT_TRUE(manifests.fetchedFor().empty());
  EXPECT_TRUE(adb.argLists().empty());

  for (const Lang& lang : langs) {
    SCOPED_TRACE(lang.Name);
    curLang.store(&lang);
    rebuildLog();
    // Stops the test if the rebuild did not replace the log, since the checks below read that
    // event's text.
    ASSERT_EQ(view.events.back().rfind("replace ", 0), 0u);
    EXPECT_NE(view.events.back().find("] " + test::FailingThreadStarts::logLine(lang) + "\r\n"),
              std::string::npos);
    // In any other language the English line must be gone, not just joined by its translation; for
    // English itself the check would contradict the one above.
    if (&lang != &langs[0]) {
      EXPECT_EQ(view.events.back().find(test::FailingThreadStarts::logLine(langs[0])),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace ta
