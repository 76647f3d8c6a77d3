// Where a system failure reaches the log: the manifest's failure line, Connect's "ADB: " line
// and a step's download error. Each keeps the line it had in English; its cause is composed in
// the language of the moment, and a hint line follows that tracks later switches.
#include <gtest/gtest.h>

#include "activation/flows.h"
#include "activation/step_runner.h"
#include "device/connect.h"
#include "model/lang.h"
#include "platform/system_codes.h"
#include "test_support/scripted_adb.h"
#include "test_support/ui_test.h"

namespace ta {
namespace {

using Events = std::vector<std::string>;

class FailureLines : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    setIdentifiedDevice({"SER1", "0123456789abcdef"});
    setDeviceSerial("SER1");
  }
  // The log's lines as the view shows them now, without time stamps.
  std::vector<std::string> logLines() {
    std::vector<std::string> out;
    for (const std::string& e : events())
      if (e.rfind("log ", 0) == 0) out.push_back(e.substr(4));
    return out;
  }
};

FlowDeps failingFetch(Error e) {
  return {[e](const std::string&) { return Result<Manifest>(e); },
          {nullptr, nullptr, [](const std::string&) {}}};
}

TEST_F(FailureLines, TheManifestsFailureLineThenItsHint) {
  runFlow(failingFetch(Error{"HTTP 403", Fault::HttpStatus, 403, "svc.example"}),
          FlowKind::Install);
  EXPECT_EQ(events(),
            (Events{"log Failed to fetch data: HTTP 403",
                    "log Access to svc.example is refused: a network filter (at work, at school "
                    "or in a public WiFi) blocks the service. Use another network, or ask the "
                    "network's administrator to allow it.",
                    "buttons 1 1 1"}));
}

TEST_F(FailureLines, TheProgramsOwnCauseIsComposedInTheLanguageOfTheMoment) {
  curLang.store(&langs[8]);
  runFlow(failingFetch(Error{"server name not resolved", Fault::Network,
                             code::kWinHttpNameNotResolved, "svc.example"}),
          FlowKind::Install);
  const std::vector<std::string> shown = logLines();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Ошибка получения данных: имя сервера не найдено");
  EXPECT_EQ(shown[1].rfind("Нет связи с svc.example: ", 0), 0u) << shown[1];
  // Back in English: the line's own words and the hint follow, the cause keeps its language.
  curLang.store(&langs[0]);
  rebuildLog();
  const std::string& all = view.events.back();
  EXPECT_NE(all.find("] Failed to fetch data: имя сервера не найдено\r\n"), std::string::npos)
      << all;
  EXPECT_NE(all.find("] No connection to svc.example: "), std::string::npos) << all;
}

TEST_F(FailureLines, ConnectsADBLineThenTheSetUpsHint) {
  const test::ScriptedADB adb(
      {Result<std::string>(Error{"cannot connect to the server", Fault::Network,
                                 code::kWinHttpCannotConnect, "dl.google.com"})});
  connectTask(adb.runner());
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ADB: cannot connect to the server");
  EXPECT_EQ(lines[1],
            "The download of Google's adb failed. No connection to dl.google.com: this PC is "
            "offline, or a firewall or network filter blocks the service. Check the internet "
            "connection. Then start the activator again: it retries the download only when it "
            "starts.");
}

TEST_F(FailureLines, AStepsDownloadErrorIsComposedInTheLanguageOfTheMoment) {
  curLang.store(&langs[2]);
  StepDeps deps{nullptr,
                [](const std::string&, int, int, const std::string&) {
                  return Result<std::string>(
                      Error{"cancelled: no data for 30 s", Fault::Stalled, 30000, "cdn.example"});
                },
                [](const std::string&) {}};
  const StepOutcome outcome = executeStep(deps, "install {apk}", "https://cdn.example/a.apk", "A",
                                          1, 1, &Lang::ActivateBtn);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->text, "Download-Fehler: abgebrochen: 30 s lang keine Daten");
  EXPECT_TRUE(outcome.hint == (Hint{&Lang::HintOffline, "cdn.example"}));
}

}  // namespace
}  // namespace ta
