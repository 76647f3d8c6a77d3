// The user's journeys through TirvaActivatorSim.exe against Google's real adb and simulated head
// units that speak adb's wire protocol (sim/adb_unit.py). The program's adb.exe is adb_relay.exe,
// which hands each call to the real adb on the Linux side (sim/adb_bench.py); every test starts
// with adb's server ended, so the program's first adb call starts it as on a new computer.
//
// They run once with each real adb (Debian 12's adb 29, Debian 13's adb 34:
// tests/e2e/CMakeLists.txt); where the two say things differently, the expectation follows the
// version the bench runs.
//
// What Wine cannot show: a unit on a USB cable (these units are reached over loopback TCP, as adb
// reaches an emulator), and adb.exe for Windows itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "journey_win.h"
#include "model/text_format.h"
#include "platform/text_win.h"
#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

class RealADB : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    adbBench("/reset");   // adb's server ended, no unit
    placeSimulatedADB();  // adb and its two libraries
  }
  void TearDown() override {
    Journey::TearDown();
    adbBench("/reset");
  }

  // Starts a unit ("state=ready&..."); its serial.
  std::wstring unit(const std::string& query) {
    const nlohmann::json u = adbBench("/unit?" + query);
    return u.is_object() ? widen(u.value("serial", "")) : L"";
  }
  // Waits until adb lists the unit in the state it settles in (the server is then warm).
  void settle(const std::wstring& serial, const std::string& awaited = "device") {
    const nlohmann::json s = adbBench("/settle?serial=" + narrow(serial));
    ASSERT_EQ(s.value("state", ""), awaited) << narrow(serial);
  }
  nlohmann::json unitRecord(size_t i) {
    const nlohmann::json all = adbBench("/units");
    return all.is_array() && i < all.size() ? all[i] : nlohmann::json::object();
  }
  std::wstring connected(const std::wstring& serial) { return L"Connected: " + serial; }
  // The major version of the adb the bench runs (29, 34).
  int adbMajor() { return std::atoi(adbBench("/adb").value("version", "0").c_str()); }

  // A unit that behaves as `query` says, the program started and connected to it.
  void connectTo(const std::string& query) {
    const std::wstring serial = unit(query);
    ASSERT_NO_FATAL_FAILURE(settle(serial));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickAndWait(kConnectId, 30s);
    ASSERT_EQ(textOf(kStatusTextId), connected(serial)) << show(linesFrom(log(), 2));
  }
  // Where TA_E2E_SCREENS names a folder: the window in each of the nine languages, for a person
  // to look at the last lines in each, then English again.
  void saveInEveryLanguage(const std::string& name) {
    if (!GetEnvironmentVariableW(L"TA_E2E_SCREENS", nullptr, 0)) return;
    for (size_t lang = 0; lang < kLangCount; ++lang) {
      selectLanguage(static_cast<int>(lang));
      saveScreenIfAsked(widen(name) + L"-" + std::to_wstring(lang) + L".bmp");
    }
    selectLanguage(0);
  }
  // The lines a click on Install or Remove adds.
  Lines run(int button) {
    const size_t before = log().size();
    clickAndWait(button, 120s);
    return linesFrom(log(), before);
  }
  // The same where a line may hold several (an error that quotes Android's report of several
  // lines, as the log view shows them, "\r\n" between them): each log line whole.
  Lines runWhole(int button) {
    const size_t before = logLength();
    EXPECT_NO_FATAL_FAILURE(click(button));
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!(logLength() > before && isEnabled(kConnectId)) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    const std::wstring text = uitest::textOf(control(kLogViewId)).substr(before);
    // Each line starts with its time, "[hh:mm:ss] ", at the start of a line.
    static const std::wregex stamp(L"(^|\r\n)\\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\] ");
    std::vector<LogLine> lines;
    size_t from = std::wstring::npos;
    for (auto it = std::wsregex_iterator(text.begin(), text.end(), stamp);
         it != std::wsregex_iterator(); ++it) {
      const size_t at = static_cast<size_t>(it->position());
      if (from != std::wstring::npos) lines.push_back({L"", text.substr(from, at - from)});
      from = at + static_cast<size_t>(it->length());
    }
    if (from != std::wstring::npos) {
      std::wstring last = text.substr(from);
      if (last.ends_with(L"\r\n")) last.resize(last.size() - 2);
      lines.push_back({L"", last});
    }
    return withoutProgressLines(lines);
  }
};

// A hint as the window shows it in the language at `lang`: its text, with the caption of the
// button that ran (or another text) in its "%s".
std::wstring hint(LangText text, LangText button = nullptr, size_t lang = 0) {
  const Lang& l = langs[lang];
  return widen(formatText(l.*text, {button ? std::string(l.*button) : std::string()}));
}

void expectLines(const Lines& got, const Lines& want) {
  ASSERT_EQ(got.size(), want.size()) << show(got);
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(globMatch(want[i], got[i])) << "line " << i << ": " << narrow(got[i]);
}

TEST_F(RealADB, FirstConnectOnAColdServerWaitsForTheUnitToComeUp) {
  // adb lists the unit as offline, then authorizing, for about 2 s after its server started.
  const std::wstring serial = unit("state=ready&authorizing_for=1.5");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  EXPECT_EQ(linesFrom(log(), 2),
            (Lines{L"Searching for devices...", L"Device: " + serial, L"Android ID: " + kShownID}))
      << show(linesFrom(log(), 2));
  EXPECT_EQ(textOf(kStatusTextId), connected(serial));
  EXPECT_TRUE(isEnabled(kInstallId));
}

// A unit waiting for the user's Allow, or one that never gets past it: the permission hint, on
// the first click on a new computer.
class WaitingForPermission : public RealADB, public ::testing::WithParamInterface<const char*> {};

TEST_P(WaitingForPermission, GetsThePermissionHint) {
  unit(std::string("state=") + GetParam());
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  EXPECT_EQ(linesFrom(log(), 2),
            (Lines{L"Searching for devices...", kNoDevFound, langText(&Lang::DevUnauthorized)}))
      << show(linesFrom(log(), 2));
  EXPECT_EQ(textOf(kStatusTextId), L"Connection error");
  EXPECT_FALSE(isEnabled(kInstallId));
}

INSTANTIATE_TEST_SUITE_P(States, WaitingForPermission,
                         ::testing::Values("unauthorized", "authorizing"));

TEST_F(RealADB, InstallAndRemoveWithTheComponentsArrivingByteForByte) {
  const std::wstring serial = unit("state=ready");
  ASSERT_NO_FATAL_FAILURE(settle(serial));
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  ASSERT_EQ(textOf(kStatusTextId), connected(serial)) << show(linesFrom(log(), 2));

  const size_t beforeInstall = log().size();
  clickAndWait(kInstallId, 120s);
  EXPECT_EQ(linesFrom(log(), beforeInstall), kSimInstallLines)
      << show(linesFrom(log(), beforeInstall));
  EXPECT_EQ(progressPos(), 3);
  nlohmann::json record = unitRecord(0);
  EXPECT_EQ(record["packages"], nlohmann::json(kSimPackages));
  EXPECT_EQ(record["settings"].value("global/tirva_hidden_features", ""), "1");
  ASSERT_EQ(record["installs"].size(), 2u) << record.dump();
  const std::filesystem::path folder = uitest::windowsPath(record.value("folder", ""));
  const char* components[] = {"wifi_enabler", "hidden_settings"};
  for (size_t i = 0; i < 2; ++i) {
    const Result<std::string> served =
        httpGetURL(simBase() + "/components/" + components[i] + ".apk");
    ASSERT_TRUE(served) << served.error().text;
    const std::string received = readAll(folder / record["installs"][i].get<std::string>());
    EXPECT_EQ(received.size(), served.value().size()) << components[i];
    EXPECT_TRUE(received == served.value()) << components[i] << " arrived changed";
  }
  EXPECT_TRUE(filesMatching(L"act_", L".apk").empty()) << "component files left behind";

  const size_t beforeRemove = log().size();
  clickAndWait(kRemoveId, 120s);
  EXPECT_EQ(linesFrom(log(), beforeRemove), kSimRemoveLines)
      << show(linesFrom(log(), beforeRemove));
  record = unitRecord(0);
  EXPECT_TRUE(record["packages"].empty()) << record.dump();
  EXPECT_EQ(record["settings"].value("global/tirva_hidden_features", ""), "0");
}

TEST_F(RealADB, ARefusedInstallShowsAdbsOwnTextAndRunsNoLaterStep) {
  const std::wstring serial =
      unit("install_failure=Failure+%5BINSTALL_FAILED_VERSION_DOWNGRADE%3A+Downgrade+detected%5D");
  ASSERT_NO_FATAL_FAILURE(settle(serial));
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  ASSERT_EQ(textOf(kStatusTextId), connected(serial)) << show(linesFrom(log(), 2));

  const size_t before = log().size();
  clickAndWait(kInstallId, 120s);
  const Lines got = linesFrom(log(), before);
  // The real adb names the file by the path it opened: its Linux path under Wine.
  const Lines want = {L"Step 1 of 3: Downloading WiFi enabler...",
                      L"Step 1 of 3: Installing WiFi enabler...",
                      L"Step 1 of 3 — error: adb: failed to install /*/act_*.apk: Failure "
                      L"[INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]",
                      hint(&Lang::StepNewer)};
  ASSERT_EQ(got.size(), want.size()) << show(got);
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(globMatch(want[i], got[i])) << narrow(got[i]);
  EXPECT_EQ(progressPos(), 0);
  const nlohmann::json record = unitRecord(0);
  EXPECT_EQ(record["installs"].size(), 1u) << record.dump();
  EXPECT_TRUE(record["packages"].empty()) << record.dump();
  EXPECT_TRUE(record["settings"].empty()) << "a later step ran: " << record.dump();
  EXPECT_TRUE(filesMatching(L"act_", L".apk").empty()) << "component files left behind";
}

// The unit refuses the install as Android does: adb's own words, and the hint for their cause.
struct Refusal {
  const char* name;
  const char* unit;
  const wchar_t* failure;  // after "adb: failed to install FILE: "
  LangText hint;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusedInstall : public RealADB, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedInstall, ShowsAdbsWordsThenTheHint) {
  const Refusal& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(connectTo(c.unit));
  const std::wstring failure = std::wstring(
                                   L"Step 1 of 3 — error: adb: failed to install "
                                   L"/*/act_*.apk: ") +
                               c.failure;
  // A component that does not fit names the step; the others take nothing.
  const std::wstring shown = c.hint == &Lang::StepUnfit
                                 ? widen(formatText(langs[0].StepUnfit, {"WiFi enabler"}))
                                 : hint(c.hint);
  expectLines(run(kInstallId), {L"Step 1 of 3: Downloading WiFi enabler...",
                                L"Step 1 of 3: Installing WiFi enabler...", failure, shown});
  EXPECT_TRUE(unitRecord(0)["packages"].empty());
  saveInEveryLanguage(c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RefusedInstall,
    ::testing::Values(
        Refusal{"no_room", "refusal=no_room", L"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]",
                &Lang::StepNoRoom},
        Refusal{"signature", "refusal=signature",
                L"Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.tirva.wifi.enabler "
                L"signatures do not match previously installed version; ignoring!]",
                &Lang::StepSignedOther},
        Refusal{"usb_off", "refusal=usb_off",
                L"Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]",
                &Lang::StepUSBInstallsOff},
        Refusal{"not_for_this_unit",
                "install_failure=Failure+%5BINSTALL_PARSE_FAILED_NO_CERTIFICATES%3A+No+"
                "signature+found%5D",
                L"Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: No signature found]",
                &Lang::StepUnfit}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// The cable pulled in the middle of the transfer: real adb names the file and says nothing more.
// The error names adb's exit status instead, and the hint names the button that ran; it follows
// the language like every line (seen in all nine languages when TA_E2E_SCREENS names a folder).
TEST_F(RealADB, ATransferCutInTheMiddleSaysTheConnectionWasLost) {
  ASSERT_NO_FATAL_FAILURE(connectTo("cut_install_after=262144"));
  expectLines(
      run(kInstallId),
      {L"Step 1 of 3: Downloading WiFi enabler...", L"Step 1 of 3: Installing WiFi enabler...",
       L"Step 1 of 3 — error: adb: failed to install /*/act_*.apk: adb ended with exit "
       L"status 1",
       hint(&Lang::StepGone, &Lang::ActivateBtn)});
  EXPECT_EQ(unitRecord(0)["installs"].size(), 1u);
  for (size_t lang = 0; lang < kLangCount; ++lang) {
    selectLanguage(static_cast<int>(lang));
    EXPECT_EQ(log().back().text, hint(&Lang::StepGone, &Lang::ActivateBtn, lang)) << lang;
    saveScreenIfAsked(L"hint-" + std::to_wstring(lang) + L".bmp");
  }
  selectLanguage(0);
}

// Android refuses the settings change of the last step; its whole report stays in the error (a
// line of several lines, which the log view shows as they are), and the hint follows it.
TEST_F(RealADB, ARefusedSettingsChangeNamesTheSecuritySetting) {
  ASSERT_NO_FATAL_FAILURE(connectTo("refuse_settings=global,secure"));
  // The log is read as text: its lines of one line each are what log() reads.
  const size_t before = logLength();
  ASSERT_NO_FATAL_FAILURE(click(kInstallId));
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!(logLength() > before && isEnabled(kConnectId)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  const std::wstring all = uitest::textOf(control(kLogViewId));
  const std::wstring failure =
      L"] Step 3 of 3 — error: Exception occurred while executing 'put':\r\n"
      L"java.lang.SecurityException: Permission denial: writing to settings "
      L"requires:android.permission.WRITE_SECURE_SETTINGS\r\n\tat ";
  const size_t at = all.find(failure);
  ASSERT_NE(at, std::wstring::npos) << narrow(all);
  const std::wstring last = L"] " + hint(&Lang::StepSettingRefused, &Lang::ActivateBtn) + L"\r\n";
  EXPECT_TRUE(all.ends_with(last)) << narrow(all);
  EXPECT_EQ(all.find(L"\r\n[", all.find(L"SettingsProvider.java:1586)", at)) + 2,
            all.size() - last.size() - 9)
      << "one line between the failure and the hint: " << narrow(all);
  EXPECT_EQ(progressPos(), 2);
  saveInEveryLanguage("settings");
}

// Another program ends adb's server between Connect and Install: the step's adb starts a new one,
// whose unit is not back yet. Its start notices are not the error; the hint says what happened.
TEST_F(RealADB, AServerRestartedByAnotherProgramIsNamed) {
  ASSERT_NO_FATAL_FAILURE(connectTo("state=ready"));
  adbBench("/kill-server");
  const Lines got = run(kInstallId);
  ASSERT_EQ(got.size(), 4u) << show(got);
  // adb 29: "error: device offline" (or "... not found"); adb 34 names itself: "adb: device ...".
  const std::wstring own = adbMajor() >= 34 ? L"adb: " : L"error: ";
  EXPECT_TRUE(globMatch(L"Step 1 of 3 — error: " + own + L"device *", got[2])) << show(got);
  EXPECT_EQ(got[2].find(L"daemon"), std::wstring::npos) << show(got);
  EXPECT_EQ(got[3], hint(&Lang::StepADBRestart, &Lang::ActivateBtn)) << show(got);
  saveInEveryLanguage("restart");
}

// Remove on a unit that no longer holds the packages (an earlier Remove was interrupted): real
// adb says "Failure [DELETE_FAILED_INTERNAL_ERROR]"; the unit, asked, says they are gone.
TEST_F(RealADB, ARemoveAfterAnInterruptedOneFinishes) {
  ASSERT_NO_FATAL_FAILURE(connectTo("state=ready"));
  EXPECT_EQ(run(kRemoveId),
            (Lines{L"Step 1 of 3: Feature switch...", L"Step 1 of 3 done",
                   L"Step 2 of 3: Hidden settings...",
                   L"Step 2 of 3: Hidden settings is already removed from the head unit",
                   L"Step 2 of 3 done", L"Step 3 of 3: WiFi enabler...",
                   L"Step 3 of 3: WiFi enabler is already removed from the head unit",
                   L"Step 3 of 3 done", L"Done!"}));
  EXPECT_EQ(progressPos(), 3);
  const nlohmann::json services = unitRecord(0)["services"];
  EXPECT_NE(services.dump().find("pm path com.tirva.wifi.enabler"), std::string::npos)
      << services.dump();
  saveInEveryLanguage("removed");
}

TEST_F(RealADB, AHungCommandEndsInTheTimeOutWithNoAdbClientLeft) {
  const std::wstring serial = unit("hang=settings+get+secure+android_id");
  ASSERT_NO_FATAL_FAILURE(settle(serial));
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(click(kConnectId));
  waitForEnd(2, kConnectId, 60s);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9500ms);
  EXPECT_EQ(linesFrom(log(), 2),
            (Lines{L"Searching for devices...", L"Device: " + serial, L"Failed to get Android ID"}))
      << show(linesFrom(log(), 2));
  // The relay's adb client on the Linux side went with adb.exe (allowing it a moment).
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (adbBench("/clients").value("running", -1) != 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(adbBench("/clients").value("running", -1), 0) << "an adb client is still running";
  EXPECT_TRUE(adbProcessesFromTemp().empty()) << "adb.exe is still running";
}

TEST_F(RealADB, TwoReadyUnitsTheOtherIsNamed) {
  // Both are there when the server starts (it scans for units only then); the second comes up
  // a second later.
  const std::wstring a = unit("state=ready");
  const std::wstring b = unit("state=ready&authorizing_for=1");
  ASSERT_NO_FATAL_FAILURE(settle(a));
  ASSERT_NO_FATAL_FAILURE(settle(b));
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  const Lines got = linesFrom(log(), 2);
  ASSERT_EQ(got.size(), 4u) << show(got);
  // The unit adb lists first is used; the line after the Android ID names the other one.
  const bool aFirst = got[1] == L"Device: " + a;
  const std::wstring used = aFirst ? a : b, other = aFirst ? b : a;
  EXPECT_EQ(got[1], L"Device: " + used) << show(got);
  EXPECT_EQ(got[2], L"Android ID: " + kShownID) << show(got);
  EXPECT_NE(got[3].find(other), std::wstring::npos) << show(got);
  EXPECT_EQ(got[3].find(used), std::wstring::npos) << show(got);
  EXPECT_EQ(textOf(kStatusTextId), connected(used));
}

// The journeys that matter on a unit of each Android generation the program meets in cars
// (sim/adb_unit.py, GENERATIONS): Android 9 and later; 7 and 8 (shell protocol v2 and `cmd`, older
// words of the package manager); 5 and 6 (neither: adb pushes the APK and runs `pm install` on it,
// every command ends with status 0, its two streams as one).
enum class GenerationJourney {
  InstallThenRemove,
  RefusedInstall,
  RefusedSetting,
  RemoveGone,
  RemoveRefused
};

struct GenerationCase {
  const char* name;
  const char* android;  // the unit's generation
  GenerationJourney journey;
  // RefusedInstall: the error line (a pattern); RefusedSetting: the start of Android's report.
  const wchar_t* error = L"";
};

void PrintTo(const GenerationCase& c, std::ostream* os) { *os << c.name; }

class Generation : public RealADB, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(Generation, JourneyEndsAsOnARealUnit) {
  const GenerationCase& c = GetParam();
  const std::string android = std::string("android=") + c.android;
  switch (c.journey) {
    case GenerationJourney::InstallThenRemove: {
      ASSERT_NO_FATAL_FAILURE(connectTo(android));
      EXPECT_EQ(run(kInstallId), kSimInstallLines);
      nlohmann::json record = unitRecord(0);
      EXPECT_EQ(record["packages"], nlohmann::json(kSimPackages)) << record.dump();
      EXPECT_EQ(record["settings"].value("global/tirva_hidden_features", ""), "1");
      EXPECT_EQ(record["installs"].size(), 2u) << record.dump();
      // A unit without `cmd` got each APK pushed: adb removed it again.
      EXPECT_TRUE(record["files"].empty()) << record.dump();
      EXPECT_EQ(run(kRemoveId), kSimRemoveLines);
      record = unitRecord(0);
      EXPECT_TRUE(record["packages"].empty()) << record.dump();
      EXPECT_EQ(record["settings"].value("global/tirva_hidden_features", ""), "0");
      break;
    }
    case GenerationJourney::RefusedInstall: {
      ASSERT_NO_FATAL_FAILURE(connectTo(android + "&refusal=signature"));
      expectLines(runWhole(kInstallId), {L"Step 1 of 3: Downloading WiFi enabler...",
                                         L"Step 1 of 3: Installing WiFi enabler...", c.error,
                                         hint(&Lang::StepSignedOther)});
      const nlohmann::json record = unitRecord(0);
      EXPECT_EQ(record["installs"].size(), 1u) << record.dump();
      EXPECT_TRUE(record["packages"].empty()) << record.dump();
      EXPECT_TRUE(record["settings"].empty()) << "a later step ran: " << record.dump();
      EXPECT_TRUE(record["files"].empty()) << record.dump();
      break;
    }
    case GenerationJourney::RefusedSetting: {
      ASSERT_NO_FATAL_FAILURE(connectTo(android + "&refuse_settings=global,secure"));
      const Lines got = runWhole(kInstallId);
      ASSERT_EQ(got.size(), 9u) << show(got);
      EXPECT_EQ(Lines(got.begin(), got.begin() + 7),
                Lines(kSimInstallLines.begin(), kSimInstallLines.begin() + 7))
          << show(got);
      // The error line holds Android's report (of several lines); the settings hint follows it.
      const std::wstring& error = got[7];
      EXPECT_TRUE(error.starts_with(std::wstring(L"Step 3 of 3 — error: ") + c.error)) << show(got);
      EXPECT_EQ(got.back(), hint(&Lang::StepSettingRefused, &Lang::ActivateBtn)) << show(got);
      for (const std::wstring& line : got) {
        EXPECT_NE(line, L"Step 3 of 3 done") << show(got);
        EXPECT_NE(line, L"Done!") << show(got);
      }
      const nlohmann::json record = unitRecord(0);
      EXPECT_EQ(record["packages"], nlohmann::json(kSimPackages)) << record.dump();
      EXPECT_TRUE(record["settings"].empty()) << record.dump();
      break;
    }
    case GenerationJourney::RemoveRefused: {
      // The unit keeps its packages: the failed removal stands, whatever status adb ends with.
      ASSERT_NO_FATAL_FAILURE(connectTo(android + "&keep_packages=1"));
      ASSERT_EQ(run(kInstallId), kSimInstallLines);
      EXPECT_EQ(run(kRemoveId), (Lines{L"Step 1 of 3: Feature switch...", L"Step 1 of 3 done",
                                       L"Step 2 of 3: Hidden settings...",
                                       L"Step 2 of 3 — error: Failure "
                                       L"[DELETE_FAILED_DEVICE_POLICY_MANAGER]"}));
      const nlohmann::json record = unitRecord(0);
      EXPECT_EQ(record["packages"], nlohmann::json(kSimPackages)) << record.dump();
      EXPECT_NE(record["services"].dump().find("pm path com.tirva.hidden.settings"),
                std::string::npos)
          << record.dump();
      break;
    }
    case GenerationJourney::RemoveGone: {
      ASSERT_NO_FATAL_FAILURE(connectTo(android));
      EXPECT_EQ(run(kRemoveId),
                (Lines{L"Step 1 of 3: Feature switch...", L"Step 1 of 3 done",
                       L"Step 2 of 3: Hidden settings...",
                       L"Step 2 of 3: Hidden settings is already removed from the head unit",
                       L"Step 2 of 3 done", L"Step 3 of 3: WiFi enabler...",
                       L"Step 3 of 3: WiFi enabler is already removed from the head unit",
                       L"Step 3 of 3 done", L"Done!"}));
      const nlohmann::json record = unitRecord(0);
      EXPECT_EQ(record["settings"].value("global/tirva_hidden_features", ""), "0");
      EXPECT_NE(record["services"].dump().find("pm path com.tirva.wifi.enabler"), std::string::npos)
          << record.dump();
      break;
    }
  }
}

// Android's words per generation (sim/adb_unit.py names their sources); adb passes them on alike.
INSTANTIATE_TEST_SUITE_P(
    Android, Generation,
    ::testing::Values(
        GenerationCase{"current_install_and_remove", "current",
                       GenerationJourney::InstallThenRemove},
        GenerationCase{"current_refused_install", "current", GenerationJourney::RefusedInstall,
                       L"Step 1 of 3 — error: adb: failed to install /*/act_*.apk: Failure "
                       L"[INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.tirva.wifi.enabler "
                       L"signatures do not match previously installed version; ignoring!]"},
        GenerationCase{"current_refused_setting", "current", GenerationJourney::RefusedSetting,
                       L"Exception occurred while executing 'put':\r\njava.lang.SecurityException: "
                       L"Permission denial: writing to settings requires:"
                       L"android.permission.WRITE_SECURE_SETTINGS"},
        GenerationCase{"current_remove_gone", "current", GenerationJourney::RemoveGone},
        GenerationCase{"current_remove_refused", "current", GenerationJourney::RemoveRefused},
        // A current unit whose adbd lacks the shell protocol v2: adb ends the refused command
        // with status 0, and Android's report alone says it was refused.
        GenerationCase{"current_without_shell_v2_refused_setting", "current&without_shell_v2=1",
                       GenerationJourney::RefusedSetting,
                       L"Exception occurred while executing 'put':\r\njava.lang.SecurityException: "
                       L"Permission denial: writing to settings requires:"
                       L"android.permission.WRITE_SECURE_SETTINGS"},
        GenerationCase{"current_without_shell_v2_remove_gone", "current&without_shell_v2=1",
                       GenerationJourney::RemoveGone},
        GenerationCase{"current_without_shell_v2_remove_refused", "current&without_shell_v2=1",
                       GenerationJourney::RemoveRefused},
        GenerationCase{"a7_8_install_and_remove", "7-8", GenerationJourney::InstallThenRemove},
        GenerationCase{"a7_8_refused_install", "7-8", GenerationJourney::RefusedInstall,
                       L"Step 1 of 3 — error: adb: failed to install /*/act_*.apk: Failure "
                       L"[INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.tirva.wifi.enabler "
                       L"signatures do not match the previously installed version; ignoring!]"},
        GenerationCase{"a7_8_refused_setting", "7-8", GenerationJourney::RefusedSetting,
                       L"Exception occurred while executing:\r\njava.lang.SecurityException: "
                       L"Permission denial: writing to settings requires:"
                       L"android.permission.WRITE_SECURE_SETTINGS"},
        GenerationCase{"a7_8_remove_gone", "7-8", GenerationJourney::RemoveGone},
        GenerationCase{"a7_8_remove_refused", "7-8", GenerationJourney::RemoveRefused},
        GenerationCase{"a5_6_install_and_remove", "5-6", GenerationJourney::InstallThenRemove},
        GenerationCase{"a5_6_refused_install", "5-6", GenerationJourney::RefusedInstall,
                       L"Step 1 of 3 — error: Performing Push Install\r\n/*/act_*.apk: 1 file "
                       L"pushed, 0 skipped. *\r\n\tpkg: /data/local/tmp/act_*.apk\r\nFailure "
                       L"[INSTALL_FAILED_UPDATE_INCOMPATIBLE]"},
        GenerationCase{"a5_6_refused_setting", "5-6", GenerationJourney::RefusedSetting,
                       L"Error while accessing settings provider\r\njava.lang.SecurityException: "
                       L"Permission denial: writing to settings requires:"
                       L"android.permission.WRITE_SECURE_SETTINGS"},
        GenerationCase{"a5_6_remove_gone", "5-6", GenerationJourney::RemoveGone},
        GenerationCase{"a5_6_remove_refused", "5-6", GenerationJourney::RemoveRefused}),
    [](const ::testing::TestParamInfo<GenerationCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ta::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: ta_e2e_real_adb <TirvaActivatorSim.exe> <adb_relay.exe>\n");
    return 2;
  }
  ta::e2e::setUpFromCommandLine(argv[1], argv[2]);
  return RUN_ALL_TESTS();
}
