/*
 * Checks how a step's command becomes adb arguments, how adb's output is judged, and what a whole
 * run shows and asks for. The pure functions are tested from tables. The runs go through a
 * scripted adb that gives prepared answers in order and a fake component server that records
 * downloads and removals, so neither a device nor a network is needed. What the user would see is
 * read back as a list of events such as "range 2", "pos 1" and "log ...", and compared whole, so a
 * missing, extra or misplaced line fails a case.
 */
#include "activation/step_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <span>

#include "adb/adb_failure.h"
#include "device/device_state.h"
#include "model/text_format.h"
#include "platform/text.h"
#include "test_support/adb29_failures.h"
#include "test_support/adb34_failures.h"
#include "test_support/scripted_adb.h"
#include "test_support/ui_test.h"

namespace ta {
namespace {

using Args = std::vector<std::string>;
using Events = std::vector<std::string>;

TEST(StepArguments, SplitsFirstThenPutsThePathIntoTheFirstApkMarkOnly) {
  // The space in "Ann Lee" matters: if the path were put in before the command is split, it would
  // fall apart into "C:\Users\Ann" and "Lee\AppData\...", and adb would get two wrong arguments.
  const std::string spaced = "C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\act_1.apk";
  // The mark is found inside a word too, and only once in the whole command: "push x{apk}{apk}y"
  // with path "P" gives "xP{apk}y". White space includes the two multi-byte sequences in the
  // "echo" row, so a split that looks at single ASCII bytes is not enough. That literal is written
  // in pieces because a hex escape takes every hex digit after it, and the "ec" of "echo" would be
  // read as part of it.
  const struct {
    const char* command;
    // No value means the step downloaded nothing; "{apk}" then reaches adb as it stands.
    std::optional<std::string> path;
    Args args;
  } cases[] = {
      {"install -r {apk}", "C:\\T\\act_1.apk", {"-s", "SER", "install", "-r", "C:\\T\\act_1.apk"}},
      {"install -r {apk}", spaced, {"-s", "SER", "install", "-r", spaced}},
      {"push {apk} /sdcard/{apk}", "P", {"-s", "SER", "push", "P", "/sdcard/{apk}"}},
      {"push x{apk}{apk}y", "P", {"-s", "SER", "push", "xP{apk}y"}},
      {"push --file={apk} {apk}", spaced, {"-s", "SER", "push", "--file=" + spaced, "{apk}"}},
      {"install {apk}", std::nullopt, {"-s", "SER", "install", "{apk}"}},
      {"shell  pm\tdisable-user\n com.x ",
       std::nullopt,
       {"-s", "SER", "shell", "pm", "disable-user", "com.x"}},
      {"shell\xC2\xA0"
       "echo\xE3\x80\x80"
       "hi",
       std::nullopt,
       {"-s", "SER", "shell", "echo", "hi"}},
      {"", std::nullopt, {"-s", "SER"}},
      {" \t\r\n", "P", {"-s", "SER"}},
      {"shell true", "P", {"-s", "SER", "shell", "true"}},  // a path but no mark: nothing added
  };
  for (const auto& c : cases)
    EXPECT_EQ(stepArguments("SER", c.command, c.path), c.args) << "command: " << c.command;
}

// The match is on substrings, not words, so harmless text such as "0 errors found" or
// "package:ERRORLOG" fails a step as well. "fail" and "err or" pass because neither holds a
// complete "failure" or "error". Empty output passes, which matters for commands that print
// nothing when they succeed.
TEST(JudgeStepOutput, FailureOrErrorAnywhereInAnyCaseFailsWithTheTrimmedOutput) {
  const struct {
    const char* output;
    // The expected error text; no value means the output passes.
    std::optional<std::string> error;
  } cases[] = {
      {"Success", std::nullopt},
      {"", std::nullopt},
      {"Performing Streamed Install\nSuccess", std::nullopt},
      {"Failure [INSTALL_FAILED_X]", "Failure [INSTALL_FAILED_X]"},
      {"  Failure [INSTALL_FAILED_X: reason]\r\n", "Failure [INSTALL_FAILED_X: reason]"},
      {"0 errors found", "0 errors found"},
      {"Error: unknown package", "Error: unknown package"},
      {"package:ERRORLOG", "package:ERRORLOG"},
      {"failures: none", "failures: none"},
      {"fail", std::nullopt},
      {"err or", std::nullopt},
  };
  for (const auto& c : cases) {
    const Status judged = judgeStepOutput(c.output);
    // Fatal on a mismatch, because the comparison below reads both values: once the two agree, a
    // judged error guarantees that the expected one is there too.
    ASSERT_EQ(judged.has_value(), c.error.has_value()) << "output: " << c.output;
    if (judged) {
      EXPECT_EQ(judged->text, *c.error);
    }
  }
}

// Android without adb's shell protocol v2 ends every shell command with success status, a refused
// one too: a line of Android's report of an exception fails the step. Successful outputs of the
// commands steps run pass, whatever words they hold inside a line.
TEST(JudgeStepOutput, AndroidsReportOfAnExceptionFailsAndSuccessfulOutputsPass) {
  // None of these texts holds "failure" or "error", so only the rule about exception reports can
  // fail them. The last one has its report on the second line, which shows that every line's start
  // must be looked at and not just the first.
  const char* const refused[] = {
      "Exception occurred while executing 'put':\n"
      "java.lang.SecurityException: Permission denial: writing to settings requires:"
      "android.permission.WRITE_SECURE_SETTINGS\n"
      "\tat com.android.providers.settings.SettingsProvider.enforceWritePermission"
      "(SettingsProvider.java:2150)",
      "java.lang.SecurityException: Permission denial: writing to secure settings requires "
      "android.permission.WRITE_SECURE_SETTINGS",
      "  java.lang.IllegalArgumentException: Unknown package: com.x\r\n",
      "Security exception: Permission Denial: not allowed to send broadcast",
      "Starting: Intent { cmp=com.x/.Main }\nSecurity exception: Permission Denial: starting "
      "Intent",
  };
  for (const char* output : refused) {
    const Status judged = judgeStepOutput(output);
    ASSERT_TRUE(judged.has_value()) << output;
    // The whole trimmed output is the error text, stack lines and earlier lines included, not just
    // the line that matched.
    EXPECT_EQ(judged->text, std::string(trimSpace(output)));
  }
  // The near misses here set the limits of the exception rule. An exception's name in the middle
  // of a line, or inside an activity name like ".ExceptionViewer", does not count, and
  // "java.lang.Exceptional:" does not count because the name goes on after "Exception".
  const char* const passed[] = {
      "package:com.tirva.wifi.enabler\npackage:com.android.settings",
      "1",
      "null",
      "Starting: Intent { act=android.intent.action.MAIN cmp=com.x/.ExceptionViewer }",
      "",
      "Performing Push Install\n/tmp/act_1.apk: 1 file pushed, 0 skipped. 9.8 MB/s (4096 bytes in "
      "0.001s)\n\tpkg: /data/local/tmp/act_1.apk\nSuccess",
      "package:/data/app/com.x-1/base.apk",
      "Events injected: 1\n## Network stats: elapsed time=5ms (0ms mobile, 0ms wifi, 5ms not "
      "connected)",
      "the java.lang.SecurityException: is quoted inside a line",
      "java.lang.Exceptional: a name that is not an exception's",
  };
  for (const char* output : passed) EXPECT_EQ(judgeStepOutput(output), std::nullopt) << output;
}

// A unit of Android 5 or 6, through real adb 29 and 34: adb ends with status 0 after a refused
// install and a refused setting, and its output fails the step with the cause's hint; `pm path`
// of a package the unit lacks says nothing.
TEST(JudgeStepOutput, AnAndroid6UnitsRefusalsThroughEitherRealADBFail) {
  for (const auto& transcripts :
       {std::span(test::kADB29Transcripts), std::span(test::kADB34Transcripts)}) {
    std::map<std::string, const test::ADBTranscript*> by;
    // The map holds pointers to the table's own entries, not copies.
    for (const test::ADBTranscript& t : transcripts) by[t.name] = &t;
    const struct {
      const char* name;
      LangText hint;
    } refused[] = {{"install_signature_5_6", &Lang::StepSignedOther},
                   {"settings_denied_5_6", &Lang::StepSettingRefused}};
    for (const auto& r : refused) {
      SCOPED_TRACE(r.name);
      // Asked before the lookup because operator[] would add a null pointer for an unknown name,
      // and the next line would read through it.
      ASSERT_TRUE(by.count(r.name));
      // The premise of the case: with status 0, nothing but the judgement of the output can fail
      // the step.
      ASSERT_EQ(by[r.name]->exitStatus, 0);
      const Status judged = judgeStepOutput(by[r.name]->out);
      ASSERT_TRUE(judged.has_value());
      // The judged error goes straight into the cause table, the way a step's hint is found. This
      // also shows that the text alone is enough to tell these causes, since a judged output
      // brings no failure status from adb.
      const std::optional<ADBCause> cause = adbFailureCause(*judged);
      ASSERT_TRUE(cause.has_value());
      EXPECT_EQ(cause->hint, r.hint);
    }
    ASSERT_TRUE(by.count("pm_path_missing_5_6"));
    EXPECT_EQ(by["pm_path_missing_5_6"]->exitStatus, 0);
    // Silence with status 0 is what a removal step has to read as "not installed" on such a unit.
    EXPECT_EQ(std::string(by["pm_path_missing_5_6"]->out), "");
  }
}

// Component downloads by URL, recording every request and every removal.
class FakeComponents {
 public:
  // Takes what each URL answers: a path for a download that works, an error for one that fails.
  explicit FakeComponents(std::map<std::string, Result<std::string>> byURL)
      : state_(std::make_shared<State>()) {
    state_->byURL = std::move(byURL);
  }

  // Builds the dependencies of one run from the scripted adb and two recording callbacks. The
  // callbacks share the state by pointer, so they can be copied with the StepDeps and still write
  // to the lists that requests() and removed() read. The look at the system stays unset; a test
  // that needs one adds it afterwards.
  StepDeps deps(const test::ScriptedADB& adb) const {
    return {adb.runner(),
            [s = state_](const std::string& url, int number, int count, const std::string& name) {
              std::lock_guard lock(s->mu);
              s->requests.push_back(url + " " + std::to_string(number) + "/" +
                                    std::to_string(count) + " " + name);
              const auto it = s->byURL.find(url);
              // A URL that is not in the map becomes a download error, which then turns up in the
              // log and fails the comparison there. The error is wrapped by hand because both
              // branches must have the same type.
              return it == s->byURL.end() ? Result<std::string>(Error{"unknown URL"}) : it->second;
            },
            [s = state_](const std::string& path) {
              std::lock_guard lock(s->mu);
              s->removed.push_back(path);
            }};
  }
  // Returns a copy made under the lock, so the caller compares a list that no later callback can
  // change.
  std::vector<std::string> requests() const {
    std::lock_guard lock(state_->mu);
    return state_->requests;
  }
  std::vector<std::string> removed() const {
    std::lock_guard lock(state_->mu);
    return state_->removed;
  }

 private:
  // Kept apart from the class and behind a shared pointer because a mutex cannot be copied, while
  // std::function needs callbacks that can.
  struct State {
    std::mutex mu;
    std::map<std::string, Result<std::string>> byURL;
    std::vector<std::string> requests, removed;
  };
  std::shared_ptr<State> state_;
};

// Has a space, so the runs below also prove that a downloaded path stays one argument all the way
// to adb. It must stay defined before the map that copies it, since objects in one source file are
// initialized in order.
const std::string kTempAPK = "C:\\Users\\Ann Lee\\Temp\\act_7.apk";
// Every working download gives the same path, and no file is ever created; the removal callback
// just notes the path it was given.
const std::map<std::string, Result<std::string>> kServer{
    {"http://127.0.0.1/a.apk", kTempAPK},
    {"http://127.0.0.1/missing.apk", Error{"HTTP 404"}},
};

// Puts an identified unit with the serial "SER1" in place before each test, which is where the
// "-s", "SER1" at the head of the expected argument lists comes from. The base class is set up
// first, so nothing it does can overwrite the unit set here.
class ExecuteSteps : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    setIdentifiedDevice({"SER1", "0123456789abcdef"});
    setDeviceSerial("SER1");
  }
};

TEST_F(ExecuteSteps, RunsInOrderLogsEveryStageMovesTheBarAndStopsAtTheFirstFailure) {
  const std::string failure = "Failure [INSTALL_FAILED_X]";
  // In the case of three steps, the first answer passes and gives "pos 1". The second step
  // downloads, gets the failure text from adb and ends the run: no "pos 2", no "Done!", and no
  // call for the reboot, yet its file is removed. A step with a URL logs two lines, downloading
  // and installing, and one without logs a single line. A step with an empty command still runs
  // and counts, with just the serial as its arguments.
  const struct {
    const char* what;
    std::vector<Step> steps;
    // One answer for each adb call, not for each step: a step whose download fails uses none, so
    // the case with the 404 has two steps and no answers.
    std::vector<Result<std::string>> answers;
    Events shown;
    std::vector<Args> asked;
    // The two lists differ when a download fails: the request is there, but with no file made
    // there is nothing to remove.
    std::vector<std::string> downloads, removed;
  } cases[] = {
      {"empty list",
       {},
       {},
       {"range 0", "log The service gave no steps for this head unit.", "log Done!"},
       {},
       {},
       {}},
      {"second of three fails",
       {{"shell pm list", "", "Check"},
        {"install -r {apk}", "http://127.0.0.1/a.apk", ""},
        {"shell reboot", "", "Reboot"}},
       {std::string("package:a"), failure},
       {"range 3", "log Step 1 of 3: Check...", "log Step 1 of 3 done", "pos 1",
        "log Step 2 of 3: Downloading step 2...", "log Step 2 of 3: Installing step 2...",
        "log Step 2 of 3 — error: " + failure},
       {{"-s", "SER1", "shell", "pm", "list"}, {"-s", "SER1", "install", "-r", kTempAPK}},
       {"http://127.0.0.1/a.apk 2/3 step 2"},
       {kTempAPK}},
      {"all succeed",
       {{"install {apk} {apk}", "http://127.0.0.1/a.apk", "Tool"}, {"", "", ""}},
       {std::string("Success"), std::string("")},
       {"range 2", "log Step 1 of 2: Downloading Tool...", "log Step 1 of 2: Installing Tool...",
        "log Step 1 of 2 done", "pos 1", "log Step 2 of 2: step 2...", "log Step 2 of 2 done",
        "pos 2", "log Done!"},
       {{"-s", "SER1", "install", kTempAPK, "{apk}"}, {"-s", "SER1"}},
       {"http://127.0.0.1/a.apk 1/2 Tool"},
       {kTempAPK}},
      {"404 download runs no adb",
       {{"install {apk}", "http://127.0.0.1/missing.apk", "Tool"}, {"shell true", "", ""}},
       {},
       {"range 2", "log Step 1 of 2: Downloading Tool...",
        "log Step 1 of 2 — error: Download error: HTTP 404"},
       {},
       {"http://127.0.0.1/missing.apk 1/2 Tool"},
       {}},
      {"adb error passes unchanged and the file still goes",
       {{"install {apk}", "http://127.0.0.1/a.apk", "Tool"}},
       {Error{"Timeout (600s)"}},
       {"range 1", "log Step 1 of 1: Downloading Tool...", "log Step 1 of 1: Installing Tool...",
        "log Step 1 of 1 — error: Timeout (600s)"},
       {{"-s", "SER1", "install", kTempAPK}},
       {"http://127.0.0.1/a.apk 1/1 Tool"},
       {kTempAPK}},
      {"{apk} without URL stays literal; output with Error fails",
       {{"shell cat {apk}", "", "Cat"}},
       {std::string("cat: {apk}: No such file (Error 2)\n")},
       {"range 1", "log Step 1 of 1: Cat...",
        "log Step 1 of 1 — error: cat: {apk}: No such file (Error 2)"},
       {{"-s", "SER1", "shell", "cat", "{apk}"}},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One test object serves every case, so the view is replaced to drop the events of the case
    // before.
    view = test::FakeView{};
    const test::ScriptedADB adb(c.answers);
    const FakeComponents components(kServer);

    executeSteps(components.deps(adb), c.steps, &Lang::ActivateBtn);

    EXPECT_EQ(events(), c.shown);
    EXPECT_EQ(adb.argLists(), c.asked);
    // A slow install may need the whole limit, so each call must get 600 seconds, whatever its
    // command.
    for (const auto& call : adb.calls()) EXPECT_EQ(call.limit, std::chrono::seconds(600));
    EXPECT_EQ(components.requests(), c.downloads);
    EXPECT_EQ(components.removed(), c.removed);
  }
}

// The default display name and the download error's first part are fixed when logged; the
// step frame around them follows the language.
TEST_F(ExecuteSteps, LanguageSwitchReRendersTheFrameButKeepsFixedParts) {
  // One answer is enough for two steps: the second step ends at its download and never reaches
  // adb.
  const test::ScriptedADB adb({std::string("Success")});
  const FakeComponents components(kServer);
  const std::vector<Step> steps{{"", "", ""},
                                {"install {apk}", "http://127.0.0.1/missing.apk", ""}};
  curLang.store(&langs[2]);  // Deutsch when the download fails
  executeSteps(components.deps(adb), steps, &Lang::ActivateBtn);
  // "step 1" and "step 2" stay English inside the German lines because the default name does not
  // depend on the language.
  EXPECT_EQ(events(), (Events{"range 2", "log Schritt 1 von 2: step 1...",
                              "log Schritt 1 von 2 abgeschlossen", "pos 1",
                              "log Schritt 2 von 2: step 2 wird heruntergeladen...",
                              "log Schritt 2 von 2 — Fehler: Download-Fehler: HTTP 404"}));

  curLang.store(&langs[0]);
  rebuildLog();
  // After a rebuild the last event holds the whole log as one text, so the lines are searched for
  // inside it instead of being compared one by one.
  const std::string& all = view.events.back();
  EXPECT_NE(all.find("] Step 1 of 2: step 1...\r\n"), std::string::npos);
  // The frame has changed from "Fehler" to "error", while "Download-Fehler" stays German: it was
  // put into the error text when the download failed, and only the frame is rendered anew.
  EXPECT_NE(all.find("] Step 2 of 2 — error: Download-Fehler: HTTP 404\r\n"), std::string::npos);
  EXPECT_EQ(components.requests(),
            (std::vector<std::string>{"http://127.0.0.1/missing.apk 2/2 step 2"}));
}

// A failing step's line is followed by one hint line where the cause can be told, naming the
// button that ran or the step; a download's failure takes no hint from adb's table.
TEST_F(ExecuteSteps, AFailureLineIsFollowedByItsHintLine) {
  // The one hint kept as a pattern, because its row runs with the other button: filled with
  // "Remove", it proves that the caption comes from the argument and is not always "Install".
  const std::string gone =
      "The connection to the head unit was lost: check the cable, click "
      "“Connect”, then click “%s” again.";
  // An Error as the answer means adb itself reported failure; a plain string means adb ended with
  // success and only its output tells of the refusal. Both ways must lead to a hint. The two rows
  // with "error: device offline" have the same text and differ only in the fault, so the hint
  // cannot be chosen from the text alone: ADBFailed asks the user to plug the cable in again,
  // ADBServerRestarted to close another program.
  const struct {
    const char* what;
    Step step;
    LangText button;
    Result<std::string> answer;
    // Leaves out the "range 1" that starts every one of these runs; it is put in front before the
    // comparison.
    Events shown;
  } cases[] = {
      {"no room",
       {"install -r {apk}", "http://127.0.0.1/a.apk", "WiFi"},
       &Lang::ActivateBtn,
       Error{
           "adb: failed to install C:\\T\\act_7.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]",
           Fault::ADBFailed, 1},
       {"log Step 1 of 1: Downloading WiFi...", "log Step 1 of 1: Installing WiFi...",
        "log Step 1 of 1 — error: adb: failed to install C:\\T\\act_7.apk: Failure "
        "[INSTALL_FAILED_INSUFFICIENT_STORAGE]",
        "log The head unit has no room left for the component: free up space on it, then click "
        "“Install” again."}},
      {"the transfer cut: the button that ran",
       {"shell settings put global x 1", "", "Switch"},
       &Lang::UninstallBtn,
       Error{"error: closed", Fault::ADBFailed, 1},
       {"log Step 1 of 1: Switch...", "log Step 1 of 1 — error: error: closed",
        "log " + formatText(gone, {"Remove"})}},
      {"the time limit",
       {"shell settings put global x 1", "", "Switch"},
       &Lang::ActivateBtn,
       Error{"Timeout (10m0s)", Fault::ADBTimedOut, 600},
       {"log Step 1 of 1: Switch...", "log Step 1 of 1 — error: Timeout (10m0s)",
        "log The head unit stopped answering: restart it, click “Connect”, then click “Install” "
        "again."}},
      {"a faulty component names the step",
       {"install {apk}", "http://127.0.0.1/a.apk", "WiFi enabler"},
       &Lang::ActivateBtn,
       Error{"adb: failed to install X: Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse]",
             Fault::ADBFailed, 1},
       {"log Step 1 of 1: Downloading WiFi enabler...",
        "log Step 1 of 1: Installing WiFi enabler...",
        "log Step 1 of 1 — error: adb: failed to install X: Failure [INSTALL_PARSE_FAILED_NOT_APK: "
        "Failed to parse]",
        "log The component of the step “WiFi enabler” does not fit this head unit's firmware: tell "
        "the activator's maker the step's name."}},
      {"a refusal in the output of a successful adb",
       {"install {apk}", "http://127.0.0.1/a.apk", ""},
       &Lang::ActivateBtn,
       std::string("Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]"),
       {"log Step 1 of 1: Downloading step 1...", "log Step 1 of 1: Installing step 1...",
        "log Step 1 of 1 — error: Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by "
        "user]",
        "log The head unit does not allow installs over USB: in its developer options, switch on "
        "the option that allows them (on many units “Install via USB”), then click “Install” "
        "again."}},
      {"an offline unit: the Connect hint",
       {"shell true", "", ""},
       &Lang::ActivateBtn,
       Error{"error: device offline", Fault::ADBFailed, 1},
       {"log Step 1 of 1: step 1...", "log Step 1 of 1 — error: error: device offline",
        "log The head unit is connected but does not answer: unplug the cable, plug it in again "
        "and click “Connect”."}},
      {"the same after adb's server started anew: the restart hint",
       {"shell true", "", ""},
       &Lang::ActivateBtn,
       Error{"error: device offline", Fault::ADBServerRestarted, 1},
       {"log Step 1 of 1: step 1...", "log Step 1 of 1 — error: error: device offline",
        "log Another program restarted adb during this step: close it, then click “Install” "
        "again."}},
      {"a refused setting on a unit without shell protocol v2: success status, still failed",
       {"shell settings put global x 1", "", "Switch"},
       &Lang::ActivateBtn,
       std::string("Exception occurred while executing 'put':\njava.lang.SecurityException: "
                   "Permission denial: writing to settings requires:android.permission."
                   "WRITE_SECURE_SETTINGS"),
       {"log Step 1 of 1: Switch...",
        "log Step 1 of 1 — error: Exception occurred while executing 'put':\n"
        "java.lang.SecurityException: Permission denial: writing to settings requires:"
        "android.permission.WRITE_SECURE_SETTINGS",
        "log The head unit refused to change a setting: in its developer options, switch on the "
        "security setting of USB debugging (on many units “USB debugging (Security settings)”), "
        "restart the unit, then click “Install” again."}},
      {"a cause that cannot be told: no hint",
       {"shell true", "", ""},
       &Lang::ActivateBtn,
       Error{"adb ended with exit status 3", Fault::ADBSilent, 3},
       {"log Step 1 of 1: step 1...", "log Step 1 of 1 — error: adb ended with exit status 3"}},
      {"a download failure is not adb's",
       {"install {apk}", "http://127.0.0.1/reset.apk", "WiFi"},
       &Lang::ActivateBtn,
       std::string("Success"),
       {"log Step 1 of 1: Downloading WiFi...",
        "log Step 1 of 1 — error: Download error: connection reset"}},
  };
  // A copy, so that the extra URL stays within this test and the shared map remains as the others
  // expect it.
  std::map<std::string, Result<std::string>> server = kServer;
  server.emplace("http://127.0.0.1/reset.apk", Error{"connection reset"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view = test::FakeView{};
    const test::ScriptedADB adb({c.answer});
    const FakeComponents components(server);

    executeSteps(components.deps(adb), {c.step}, c.button);

    Events shown = c.shown;
    shown.insert(shown.begin(), "range 1");
    EXPECT_EQ(events(), shown);
  }
}

// A removal step whose package is no longer on the unit fails for ever ("Failure
// [DELETE_FAILED_INTERNAL_ERROR]" from real adb 29): it counts as done only where the unit says
// so itself, through `pm path`: nothing at all, with status 1 on a unit that speaks adb's shell
// protocol v2 and status 0 on one that does not.
TEST_F(ExecuteSteps, ARemovalOfAPackageTheUnitNoLongerHasIsDone) {
  // The removal's own answer in all cases, so what differs is only what follows it: the reply to
  // `pm path`, or the lack of that question.
  const Error deleteFailed{"Failure [DELETE_FAILED_INTERNAL_ERROR]", Fault::ADBFailed, 1};
  const Error notInstalled{"adb ended with exit status 1", Fault::ADBSilent, 1};
  const Args uninstall{"-s", "SER1", "uninstall", "-k", "--user", "0", "com.x"};
  // Only the package name is carried over from the removal; its options "-k --user 0" are not.
  const Args pmPath{"-s", "SER1", "shell", "pm", "path", "com.x"};
  const Args next{"-s", "SER1", "shell", "true"};
  const std::string failedLine = "log Step 1 of 2 — error: Failure [DELETE_FAILED_INTERNAL_ERROR]";
  // The line about the earlier removal comes before the usual "done" line and the move to "pos 1",
  // so such a step counts in the progress like any other finished one.
  const Events gone{"log Step 1 of 2: X...",
                    "log Step 1 of 2: X is already removed from the head unit",
                    "log Step 1 of 2 done",
                    "pos 1",
                    "log Step 2 of 2: step 2...",
                    "log Step 2 of 2 done",
                    "pos 2",
                    "log Done!"};
  // In the first case the removal fails, `pm path` ends silently with status 1, the step counts as
  // done, and the third answer serves step 2. Any output at all keeps the failure, be it a path,
  // an error or an exception. Silence alone is not enough either: with status 1, 0 or 255 it is
  // the unit's answer, but with -1073741819 adb itself crashed and the unit said nothing, so the
  // failure stands.
  const struct {
    const char* what;
    const char* command;
    // In the order of the calls: the removal, then `pm path` if it is asked, then step 2 if the
    // run gets that far.
    std::vector<Result<std::string>> answers;
    Events shown;
    std::vector<Args> asked;
  } cases[] = {
      {"the unit says it is gone: done, and the run goes on",
       "uninstall -k --user 0 com.x",
       {deleteFailed, notInstalled, std::string("")},
       gone,
       {uninstall, pmPath, next}},
      {"the unit still has it: the failure stands",
       "uninstall -k --user 0 com.x",
       {deleteFailed, std::string("package:/data/app/com.x-1/base.apk")},
       {"log Step 1 of 2: X...", failedLine},
       {uninstall, pmPath}},
      {"pm path itself fails: the failure stands",
       "uninstall -k --user 0 com.x",
       {deleteFailed, Error{"Timeout (10s)", Fault::ADBTimedOut, 10}},
       {"log Step 1 of 2: X...", failedLine},
       {uninstall, pmPath}},
      {"Android without shell protocol v2: nothing with status 0, done",
       "uninstall -k --user 0 com.x",
       {deleteFailed, std::string(""), std::string("")},
       gone,
       {uninstall, pmPath, next}},
      {"nothing said with another status of the unit's: done",
       "uninstall -k --user 0 com.x",
       {deleteFailed, Error{"adb ended with exit status 255", Fault::ADBSilent, 255},
        std::string("")},
       gone,
       {uninstall, pmPath, next}},
      {"adb itself crashed without a word: the failure stands",
       "uninstall -k --user 0 com.x",
       {deleteFailed,
        Error{"adb ended with exit status -1073741819", Fault::ADBSilent, -1073741819}},
       {"log Step 1 of 2: X...", failedLine},
       {uninstall, pmPath}},
      {"pm says an error with status 0: the failure stands",
       "uninstall -k --user 0 com.x",
       {deleteFailed, std::string("Error: Could not access the Package Manager.  Is the system "
                                  "running?")},
       {"log Step 1 of 2: X...", failedLine},
       {uninstall, pmPath}},
      {"an exception with status 0: the failure stands",
       "uninstall -k --user 0 com.x",
       {deleteFailed, std::string("java.lang.SecurityException: Shell does not have permission")},
       {"log Step 1 of 2: X...", failedLine},
       {uninstall, pmPath}},
      {"the package named with status 0: the failure stands",
       "uninstall -k --user 0 com.x",
       {deleteFailed, std::string("WARNING: linker: app_process has text relocations.\n"
                                  "package:/data/app/com.x-1.apk")},
       {"log Step 1 of 2: X...", failedLine},
       {uninstall, pmPath}},
      {"not a removal: nothing is asked",
       "shell pm uninstall com.x",
       {deleteFailed},
       {"log Step 1 of 2: X...", failedLine},
       {{"-s", "SER1", "shell", "pm", "uninstall", "com.x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view = test::FakeView{};
    const test::ScriptedADB adb(c.answers);
    const FakeComponents components(kServer);

    // The second step is there to show whether the run goes on: its call and its "pos 2" appear
    // only when the removal counts as done.
    executeSteps(components.deps(adb), {{c.command, "", "X"}, {"shell true", "", ""}},
                 &Lang::UninstallBtn);

    Events shown = c.shown;
    shown.insert(shown.begin(), "range 2");
    EXPECT_EQ(events(), shown);
    EXPECT_EQ(adb.argLists(), c.asked);
    // Holds for the `pm path` question as well, which gets the same limit as the step's own
    // command.
    for (const auto& call : adb.calls()) EXPECT_EQ(call.limit, std::chrono::seconds(600));
  }
}

// The command must begin with the word "uninstall": "shell pm uninstall com.x" gives no package,
// so a failure of such a step is never checked against the unit. A last word that is an option, as
// in "uninstall -k", is not taken for a package either.
TEST(UninstalledPackage, TheLastWordOfAnUninstallCommand) {
  EXPECT_EQ(uninstalledPackage("uninstall com.x"), "com.x");
  EXPECT_EQ(uninstalledPackage(" uninstall  -k\tcom.x "), "com.x");
  EXPECT_EQ(uninstalledPackage("uninstall"), std::nullopt);
  EXPECT_EQ(uninstalledPackage("uninstall -k"), std::nullopt);
  EXPECT_EQ(uninstalledPackage("shell pm uninstall com.x"), std::nullopt);
  EXPECT_EQ(uninstalledPackage("install com.x"), std::nullopt);
}

// adb's client found no server and could not start one: the hint names the program that holds
// adb's port, as Connect's look names it, and only such a program (never the program's own adb);
// with none found (a port Windows keeps for itself), the hint names none.
TEST_F(ExecuteSteps, AnAdbWhoseServerCannotStartNamesTheProgramHoldingItsPort) {
  // The fault says that the server was restarted, which elsewhere leads to the hint about another
  // program restarting adb. Here the text about the daemon that failed to start must win.
  const Error cannotStart{
      "could not read ok from ADB Server\n* failed to start daemon\nadb.exe: "
      "cannot connect to daemon",
      Fault::ADBServerRestarted, 1};
  // The base for the other three: a foreign program that holds the port and whose path is known,
  // so the hint can give the full path.
  const ADBProcess suite{812, "PhoneSuite.exe", "C:\\Suite\\PhoneSuite.exe", false, true, false};
  ADBProcess hidden = suite;
  // Without a path the hint falls back to the name and process number: "PhoneSuite.exe with PID
  // 812".
  hidden.path.clear();
  ADBProcess own = suite;
  // Still holds the port, but as the program's own adb it must not be named, since the user would
  // be told to close part of this program.
  own.ownADBFile = true;
  ADBProcess client = suite;
  // Only connected to the port, not holding it. It stands first in its case's list, so a hint that
  // simply took the first process would be caught, if not by its path then by the flags it
  // ignores.
  client.holdsADBPort = false;
  client.clientOfADBPort = true;
  const std::string named = "because C:\\Suite\\PhoneSuite.exe holds adb's port";
  const struct {
    const char* what;
    // No value leaves the look unset, and the hint must then manage without naming a program.
    std::optional<SystemLook> look;
    std::string hint;
  } cases[] = {
      {"a program of any name holds the port", SystemLook{{}, {client, suite}},
       "adb could not start its server " + named +
           ": close that program, then click “Install” again."},
      {"one that cannot be looked at", SystemLook{{}, {hidden}},
       "adb could not start its server because PhoneSuite.exe with PID 812 holds adb's port: "
       "close that program, then click “Install” again."},
      {"only the program's own adb", SystemLook{{}, {own}},
       "adb could not start its server because another program holds adb's port: close phone "
       "managers and emulators, or restart the computer, then click “Install” again."},
      {"no look", std::nullopt,
       "adb could not start its server because another program holds adb's port: close phone "
       "managers and emulators, or restart the computer, then click “Install” again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view = test::FakeView{};
    const test::ScriptedADB adb({cannotStart});
    const FakeComponents components(kServer);
    StepDeps deps = components.deps(adb);
    std::vector<PortHolders> asked;
    if (c.look)
      deps.lookAtSystem = [&asked, look = *c.look](PortHolders holders) {
        asked.push_back(holders);
        return look;
      };

    executeSteps(deps, {{"shell true", "", "X"}}, &Lang::ActivateBtn);

    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back(), "log " + c.hint);
    if (c.look) {
      // Exactly one look, and one that asks for holders of any name: a search for adb processes
      // alone would miss "PhoneSuite.exe".
      EXPECT_EQ(asked, std::vector<PortHolders>{PortHolders::AnyProgram});
    }
  }
}

// The hint follows the language like its failure line; the texts composed at the failure (the
// exit status) keep the language of that moment.
TEST_F(ExecuteSteps, TheHintLineFollowsALanguageSwitch) {
  const test::ScriptedADB adb({Error{"adb: failed to install X: adb ended with exit status 1",
                                     Fault::ADBNothingAfterPrefix, 1}});
  const FakeComponents components(kServer);
  executeSteps(components.deps(adb), {{"install {apk}", "http://127.0.0.1/a.apk", "WiFi"}},
               &Lang::ActivateBtn);
  events();  // the posted lines reach the log
  curLang.store(&langs[8]);
  rebuildLog();
  // The log has already been rendered in the other language, so switching back does not alter the
  // text checked below, and the language is restored even if a check fails.
  curLang.store(&langs[0]);
  const std::string& all = view.events.back();
  // The frame is translated, while adb's message and the exit status inside it stay English, as
  // they were composed at the failure.
  EXPECT_NE(all.find("] Шаг 1 из 1 — ошибка: adb: failed to install X: adb ended with exit "
                     "status 1\r\n"),
            std::string::npos)
      << all;
  // The captions of both buttons inside the hint are translated too, so the hint must keep which
  // caption it needs and not the caption's text at the time of the failure.
  EXPECT_NE(all.find("] Связь с ГУ потеряна: проверьте кабель, нажмите «Подключить», затем снова "
                     "нажмите «Установить».\r\n"),
            std::string::npos)
      << all;
}

// The number is used only when the name is empty; "WiFi" stays as it is, whatever the number.
TEST(StepDisplayName, DefaultIsFixedEnglishWithTheStepNumber) {
  EXPECT_EQ(stepDisplayName("", 2), "step 2");
  EXPECT_EQ(stepDisplayName("WiFi", 2), "WiFi");
}

}  // namespace
}  // namespace ta
