#include "activation/step_runner.h"

#include <gtest/gtest.h>

#include <map>

#include "device/device_state.h"
#include "test_support/scripted_adb.h"
#include "test_support/ui_test.h"

namespace ta {
namespace {

using Args = std::vector<std::string>;
using Events = std::vector<std::string>;

TEST(StepArguments, SplitsFirstThenPutsThePathIntoTheFirstApkMarkOnly) {
  const std::string spaced = "C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\act_1.apk";
  const struct {
    const char* command;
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

TEST(JudgeStepOutput, FailureOrErrorAnywhereInAnyCaseFailsWithTheTrimmedOutput) {
  const struct {
    const char* output;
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
    ASSERT_EQ(judged.has_value(), c.error.has_value()) << "output: " << c.output;
    if (judged) {
      EXPECT_EQ(judged->text, *c.error);
    }
  }
}

// Component downloads by URL, recording every request and every removal.
class FakeComponents {
 public:
  explicit FakeComponents(std::map<std::string, Result<std::string>> byURL)
      : state_(std::make_shared<State>()) {
    state_->byURL = std::move(byURL);
  }

  StepDeps deps(const test::ScriptedADB& adb) const {
    return {adb.runner(),
            [s = state_](const std::string& url, int number, int count, const std::string& name) {
              std::lock_guard lock(s->mu);
              s->requests.push_back(url + " " + std::to_string(number) + "/" +
                                    std::to_string(count) + " " + name);
              const auto it = s->byURL.find(url);
              return it == s->byURL.end() ? Result<std::string>(Error{"unknown URL"}) : it->second;
            },
            [s = state_](const std::string& path) {
              std::lock_guard lock(s->mu);
              s->removed.push_back(path);
            }};
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(state_->mu);
    return state_->requests;
  }
  std::vector<std::string> removed() const {
    std::lock_guard lock(state_->mu);
    return state_->removed;
  }

 private:
  struct State {
    std::mutex mu;
    std::map<std::string, Result<std::string>> byURL;
    std::vector<std::string> requests, removed;
  };
  std::shared_ptr<State> state_;
};

const std::string kTempAPK = "C:\\Users\\Ann Lee\\Temp\\act_7.apk";
const std::map<std::string, Result<std::string>> kServer{
    {"http://127.0.0.1/a.apk", kTempAPK},
    {"http://127.0.0.1/missing.apk", Error{"HTTP 404"}},
};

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
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<Result<std::string>> answers;
    Events shown;
    std::vector<Args> asked;
    std::vector<std::string> downloads, removed;
  } cases[] = {
      {"empty list", {}, {}, {"range 0", "log Done!"}, {}, {}, {}},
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
    view = test::FakeView{};
    const test::ScriptedADB adb(c.answers);
    const FakeComponents components(kServer);

    executeSteps(components.deps(adb), c.steps);

    EXPECT_EQ(events(), c.shown);
    EXPECT_EQ(adb.argLists(), c.asked);
    for (const auto& call : adb.calls()) EXPECT_EQ(call.limit, std::chrono::seconds(600));
    EXPECT_EQ(components.requests(), c.downloads);
    EXPECT_EQ(components.removed(), c.removed);
  }
}

// The default display name and the download error's first part are fixed when logged; the
// step frame around them follows the language.
TEST_F(ExecuteSteps, LanguageSwitchReRendersTheFrameButKeepsFixedParts) {
  const test::ScriptedADB adb({std::string("Success")});
  const FakeComponents components(kServer);
  const std::vector<Step> steps{{"", "", ""},
                                {"install {apk}", "http://127.0.0.1/missing.apk", ""}};
  curLang.store(&langs[2]);  // Deutsch when the download fails
  executeSteps(components.deps(adb), steps);
  EXPECT_EQ(events(), (Events{"range 2", "log Schritt 1 von 2: step 1...",
                              "log Schritt 1 von 2 abgeschlossen", "pos 1",
                              "log Schritt 2 von 2: step 2 wird heruntergeladen...",
                              "log Schritt 2 von 2 — Fehler: Download-Fehler: HTTP 404"}));

  curLang.store(&langs[0]);
  rebuildLog();
  const std::string& all = view.events.back();
  EXPECT_NE(all.find("] Step 1 of 2: step 1...\r\n"), std::string::npos);
  EXPECT_NE(all.find("] Step 2 of 2 — error: Download-Fehler: HTTP 404\r\n"), std::string::npos);
  EXPECT_EQ(components.requests(),
            (std::vector<std::string>{"http://127.0.0.1/missing.apk 2/2 step 2"}));
}

TEST(StepDisplayName, DefaultIsFixedEnglishWithTheStepNumber) {
  EXPECT_EQ(stepDisplayName("", 2), "step 2");
  EXPECT_EQ(stepDisplayName("WiFi", 2), "WiFi");
}

}  // namespace
}  // namespace ta
