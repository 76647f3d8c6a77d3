// The user's journeys through TirvaActivatorSim.exe against the simulated head unit and
// services: Connect, Install, a language switch and Remove, and the ways they fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "journey_win.h"
#include "model/lang.h"
#include "model/status_colours.h"
#include "model/text_format.h"
#include "platform/text_win.h"
#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;

const COLORREF kRed = RGB(kStatusError.r, kStatusError.g, kStatusError.b);
const COLORREF kGreen = RGB(kStatusConnected.r, kStatusConnected.g, kStatusConnected.b);

// The local time of day as the log shows it, "hh:mm:ss".
std::wstring timeOfDay() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t buf[16];
  swprintf(buf, 16, L"%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
  return buf;
}

std::wstring replaced(std::wstring s, const std::wstring& mark, const std::wstring& with) {
  for (size_t at = s.find(mark); at != std::wstring::npos; at = s.find(mark, at + with.size()))
    s.replace(at, mark.size(), with);
  return s;
}

bool hasSetting(const UnitState& s, const std::string& value) {
  return s.settings.value("global/tirva_hidden_features", std::string()) == value;
}

// Names parameterised cases after their `name` field.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& p) {
  return p.param.name;
}

class Journeys : public Journey {};

TEST_F(Journeys, FirstRunProvisionsADBThenInstallsSwitchesLanguageAndRemoves) {
  writeUnitConfig("devices=one\n");  // the private folder holds no adb yet
  ASSERT_NO_FATAL_FAILURE(startProgram());

  // Connect: adb comes from the simulated Platform-Tools archive first.
  clickAndWait(kConnectId, 30s);
  EXPECT_EQ(linesFrom(log(), 2), (Lines{L"Searching for devices...",
                                        L"First launch: downloading components, please wait...",
                                        L"Device: R58N12ABCDE", L"Android ID: " + kShownID}))
      << show(linesFrom(log(), 2));
  for (const wchar_t* file : {L"adb.exe", L"AdbWinApi.dll", L"AdbWinUsbApi.dll"})
    EXPECT_TRUE(std::filesystem::exists(privateFolder() / file)) << narrow(file);
  EXPECT_TRUE(filesMatching(L"adbtools_", L".zip").empty()) << "archive left behind";
  EXPECT_NE(simRequests().find("/android/repository/platform-tools-latest-windows.zip"),
            std::string::npos);
  EXPECT_EQ(textOf(kStatusTextId), L"Connected: R58N12ABCDE");
  EXPECT_EQ(statusDotColour(kGreen), kGreen);
  EXPECT_EQ(textOf(kAndroidIdFieldId), kShownID);
  EXPECT_TRUE(isEnabled(kInstallId));
  EXPECT_TRUE(isEnabled(kRemoveId));

  // Install: two components downloaded into the temporary directory, whose path has a space
  // and a non-ASCII letter, and installed; then the feature switch.
  const size_t beforeInstall = log().size();
  clickAndWait(kInstallId, 60s);
  EXPECT_EQ(linesFrom(log(), beforeInstall), kSimInstallLines)
      << show(linesFrom(log(), beforeInstall));
  EXPECT_EQ(progressUpper(), 3);
  EXPECT_EQ(progressPos(), 3);
  EXPECT_EQ(unitState().packages, kSimPackages);
  EXPECT_TRUE(hasSetting(unitState(), "1"));
  EXPECT_TRUE(filesMatching(L"act_", L".apk").empty()) << "component files left behind";
  EXPECT_NE(simRequests().find("/api/activator/download?device_id=0123456789abcdef"),
            std::string::npos);
  EXPECT_TRUE(isEnabled(kConnectId) && isEnabled(kInstallId) && isEnabled(kRemoveId));

  // Deutsch: the whole log again in German, each line with its own time stamp.
  const std::vector<LogLine> english = log();
  // Once the clock has left the last line's second, a line stamped anew would show.
  while (timeOfDay() == english.back().ts) std::this_thread::sleep_for(50ms);
  selectLanguage(2);
  const std::vector<LogLine> german = log();
  ASSERT_EQ(german.size(), english.size());
  for (size_t i = 0; i < german.size(); ++i) EXPECT_EQ(german[i].ts, english[i].ts) << i;
  EXPECT_EQ(german[2].text, L"Suche nach Geräten...");
  EXPECT_EQ(german[beforeInstall].text, L"Schritt 1 von 3: WiFi enabler wird heruntergeladen...");
  EXPECT_EQ(german.back().text, L"Fertig!");
  for (size_t i = 0; i < german.size(); ++i) {  // literal lines read the same in every language
    if (english[i].text.starts_with(L"Android ID: ")) {
      EXPECT_EQ(german[i].text, english[i].text);
    }
  }

  // Remove, in German.
  const size_t beforeRemove = log().size();
  clickAndWait(kRemoveId, 60s);
  EXPECT_EQ(
      linesFrom(log(), beforeRemove),
      (Lines{L"Schritt 1 von 3: Feature switch...", L"Schritt 1 von 3 abgeschlossen",
             L"Schritt 2 von 3: Hidden settings...", L"Schritt 2 von 3 abgeschlossen",
             L"Schritt 3 von 3: WiFi enabler...", L"Schritt 3 von 3 abgeschlossen", L"Fertig!"}))
      << show(linesFrom(log(), beforeRemove));
  EXPECT_TRUE(unitState().packages.empty());
  EXPECT_TRUE(hasSetting(unitState(), "0"));
  EXPECT_EQ(progressUpper(), 3);
  EXPECT_EQ(progressPos(), 3);
  EXPECT_TRUE(isEnabled(kConnectId) && isEnabled(kInstallId) && isEnabled(kRemoveId));
}

// Many users' profile folders, and so their temporary directories, are named with letters
// outside ASCII, some outside any ANSI code page. The whole journey under "Jürgen\张伟": adb
// fetched and unpacked there, Connect, Install with each component's path reaching adb whole,
// as one argument, and Remove.
TEST_F(Journeys, WholeJourneyUnderAUserFolderWithLettersOutsideASCII) {
  nestTemp(L"J\u00FCrgen\\\u5F20\u4F1F\\AppData\\Local\\Temp");
  writeUnitConfig("devices=one\n");  // the private folder holds no adb yet
  ASSERT_NO_FATAL_FAILURE(startProgram());

  clickAndWait(kConnectId, 30s);
  EXPECT_EQ(linesFrom(log(), 2), (Lines{L"Searching for devices...",
                                        L"First launch: downloading components, please wait...",
                                        L"Device: R58N12ABCDE", L"Android ID: " + kShownID}))
      << show(linesFrom(log(), 2));
  for (const wchar_t* file : {L"adb.exe", L"AdbWinApi.dll", L"AdbWinUsbApi.dll"})
    EXPECT_TRUE(std::filesystem::exists(privateFolder() / file)) << narrow(file);
  ASSERT_TRUE(isEnabled(kInstallId));

  const size_t beforeInstall = log().size();
  clickAndWait(kInstallId, 60s);
  EXPECT_EQ(linesFrom(log(), beforeInstall), kSimInstallLines)
      << show(linesFrom(log(), beforeInstall));
  EXPECT_EQ(unitState().packages, kSimPackages);
  // The exact path adb received in place of {apk}: a component file in this temporary directory.
  const std::string folder = narrow(temp().wstring()) + "\\";
  const std::regex componentName(R"(act_[a-z0-9]{12}\.apk)");
  std::vector<std::vector<std::string>> installs;
  for (const auto& call : adbCalls())
    if (call.size() > 2 && call[2] == "install") installs.push_back(call);
  ASSERT_EQ(installs.size(), 2u);
  for (const auto& call : installs) {
    ASSERT_EQ(call.size(), 5u) << ::testing::PrintToString(call);
    EXPECT_EQ((std::vector<std::string>(call.begin(), call.begin() + 4)),
              (std::vector<std::string>{"-s", "R58N12ABCDE", "install", "-r"}));
    EXPECT_EQ(call[4].substr(0, folder.size()), folder);
    EXPECT_TRUE(call[4].size() > folder.size() &&
                std::regex_match(call[4].substr(folder.size()), componentName))
        << call[4];
  }
  EXPECT_TRUE(filesMatching(L"act_", L".apk").empty()) << "component files left behind";

  const size_t beforeRemove = log().size();
  clickAndWait(kRemoveId, 60s);
  EXPECT_EQ(linesFrom(log(), beforeRemove), kSimRemoveLines)
      << show(linesFrom(log(), beforeRemove));
  EXPECT_TRUE(unitState().packages.empty());
  EXPECT_TRUE(isEnabled(kConnectId) && isEnabled(kInstallId) && isEnabled(kRemoveId));
}

// A unit adb does not list as ready is no unit at all.
struct NoReadyUnit {
  const char* name;
  const char* unitConfig;
  Lines hint;           // what follows the "not found" line: what the user can do, if anything
  Lines hintInRussian;  // the same after a switch to Русский
};

void PrintTo(const NoReadyUnit& c, std::ostream* os) { *os << c.name; }

class ConnectWithoutReadyUnit : public Journey,
                                public ::testing::WithParamInterface<NoReadyUnit> {};

TEST_P(ConnectWithoutReadyUnit, ShowsConnectionErrorAndKeepsInstallAndRemoveDisabled) {
  placeSimulatedADB();
  writeUnitConfig(GetParam().unitConfig);
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 15s);
  Lines expected{L"Searching for devices...", kNoDevFound};
  expected.insert(expected.end(), GetParam().hint.begin(), GetParam().hint.end());
  EXPECT_EQ(linesFrom(log(), 2), expected);
  EXPECT_EQ(textOf(kStatusTextId), L"Connection error");
  EXPECT_EQ(statusDotColour(kRed), kRed);
  EXPECT_EQ(textOf(kAndroidIdFieldId), L"");
  EXPECT_TRUE(isEnabled(kConnectId));
  EXPECT_FALSE(isEnabled(kInstallId));
  EXPECT_FALSE(isEnabled(kRemoveId));

  selectLanguage(kRussian);  // the hint is rendered again in the new language
  expected = {L"Поиск устройств...",
              L"Устройство не найдено. Проверьте кабель и включите USB-отладку в ГУ."};
  expected.insert(expected.end(), GetParam().hintInRussian.begin(), GetParam().hintInRussian.end());
  EXPECT_EQ(linesFrom(log(), 2), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Units, ConnectWithoutReadyUnit,
    ::testing::Values(
        NoReadyUnit{"none", "devices=none\n", {}, {}},
        NoReadyUnit{"unauthorized",
                    "devices=unauthorized\n",
                    {langText(&Lang::DevUnauthorized)},
                    {langText(&Lang::DevUnauthorized, kRussian)}},
        // A new computer's first Connect: the unit exchanges keys with adb's fresh server for a
        // moment, then waits for the user's Allow. Connect waits for that and gives its hint.
        NoReadyUnit{"authorizing_then_unauthorized",
                    "devices=authorizing,authorizing,unauthorized\n",
                    {langText(&Lang::DevUnauthorized)},
                    {langText(&Lang::DevUnauthorized, kRussian)}},
        NoReadyUnit{"authorizing_for_good",
                    "devices=authorizing\n",
                    {langText(&Lang::DevUnauthorized)},
                    {langText(&Lang::DevUnauthorized, kRussian)}},
        NoReadyUnit{"offline",
                    "devices=offline\n",
                    {langText(&Lang::DevOffline)},
                    {langText(&Lang::DevOffline, kRussian)}}),
    caseName<NoReadyUnit>);

// Install runs until the first failure and leaves the unit as the steps before it left it.
struct FailedInstall {
  const char* name;
  const char* unitConfig = "";  // how the unit behaves from the Install on
  const char* simSwitch = "";   // empty: the services answer normally
  Lines lines;                  // "*" stands for any text, {TEMP} for the temporary directory
  int progress = 0;
  std::vector<std::string> packages = {};  // what the unit holds afterwards
};

void PrintTo(const FailedInstall& c, std::ostream* os) { *os << c.name; }

class InstallFailure : public Journeys, public ::testing::WithParamInterface<FailedInstall> {};

TEST_P(InstallFailure, StopsAtTheFailureWithAllButtonsBack) {
  const FailedInstall& c = GetParam();
  placeSimulatedADB();
  writeUnitConfig("devices=one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(connectReadyUnit());
  writeUnitConfig(c.unitConfig);
  if (*c.simSwitch) simSet(c.simSwitch);

  const size_t before = log().size();
  clickAndWait(kInstallId, 60s);
  const Lines got = linesFrom(log(), before);
  ASSERT_EQ(got.size(), c.lines.size()) << show(got);
  for (size_t i = 0; i < got.size(); ++i) {
    const std::wstring want = replaced(c.lines[i], L"{TEMP}", temp().wstring());
    EXPECT_TRUE(globMatch(want, got[i]))
        << "line " << i << "\n  got:  " << narrow(got[i]) << "\n  want: " << narrow(want);
  }
  EXPECT_EQ(progressPos(), c.progress);
  EXPECT_EQ(unitState().packages, c.packages);
  EXPECT_FALSE(hasSetting(unitState(), "1")) << "the feature switch was set";
  EXPECT_TRUE(filesMatching(L"act_", L".apk").empty()) << "component files left behind";
  EXPECT_EQ(textOf(kStatusTextId), L"Connected: R58N12ABCDE");
  EXPECT_TRUE(isEnabled(kConnectId) && isEnabled(kInstallId) && isEnabled(kRemoveId));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, InstallFailure,
    ::testing::Values(
        FailedInstall{
            .name = "manifest_404",
            .simSwitch = "manifest=404",
            .lines = {L"Failed to fetch data: HTTP 404", langText(&Lang::HintUnknownUnit)}},
        FailedInstall{.name = "component_404",
                      .simSwitch = "component=404",
                      .lines = {L"Step 1 of 3: Downloading WiFi enabler...",
                                L"Step 1 of 3 — error: Download error: HTTP 404"}},
        // The adb's failure text names the component file: its path reached adb whole.
        FailedInstall{.name = "install_fails",
                      .unitConfig = "fail=install\n",
                      .lines = {L"Step 1 of 3: Downloading WiFi enabler...",
                                L"Step 1 of 3: Installing WiFi enabler...",
                                L"Step 1 of 3 — error: adb: failed to install {TEMP}\\act_*.apk: "
                                L"Failure [INSTALL_FAILED_INVALID_APK: Failed to parse package]",
                                L"The component of the step “WiFi enabler” does not fit this head "
                                L"unit's firmware: tell the activator's maker the step's name."}},
        // The last step fails: the bar stays at the two steps done, their packages stay.
        FailedInstall{.name = "shell_fails",
                      .unitConfig = "fail=shell\n",
                      .lines = {L"Step 1 of 3: Downloading WiFi enabler...",
                                L"Step 1 of 3: Installing WiFi enabler...", L"Step 1 of 3 done",
                                L"Step 2 of 3: Downloading Hidden settings...",
                                L"Step 2 of 3: Installing Hidden settings...", L"Step 2 of 3 done",
                                L"Step 3 of 3: Feature switch...",
                                L"Step 3 of 3 — error: /system/bin/sh: simulated failure"},
                      .progress = 2,
                      .packages = kSimPackages}),
    caseName<FailedInstall>);

// The failure's cause keeps its wording; only the line's own words follow the language.
TEST_F(Journeys, ManifestErrorLineFollowsTheLanguageButKeepsItsCause) {
  placeSimulatedADB();
  writeUnitConfig("devices=one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(connectReadyUnit());
  simSet("manifest=404");
  clickAndWait(kInstallId, 60s);
  // The failure line, then its hint.
  ASSERT_GE(log().size(), 2u);
  ASSERT_EQ(log()[log().size() - 2].text, L"Failed to fetch data: HTTP 404");
  selectLanguage(3);  // Français
  EXPECT_EQ(log()[log().size() - 2].text, L"Échec de récupération des données: HTTP 404");
  EXPECT_EQ(log().back().text, langText(&Lang::HintUnknownUnit, 3));
  EXPECT_EQ(progressPos(), 0);
  EXPECT_TRUE(isEnabled(kConnectId) && isEnabled(kInstallId) && isEnabled(kRemoveId));
}

// adb's answer holds a NUL and a bell: the failed step's line shows them as U+FFFD, and that
// line and every later one stay in the view, in English and after a switch to German.
TEST_F(Journeys, AControlCharacterInAdbsAnswerHidesNoLineOfTheLog) {
  placeSimulatedADB();
  writeUnitConfig("devices=one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(connectReadyUnit());
  writeUnitConfig("fail=install\nfail_text=adb: failed\\x00 to install\\x07 act.apk\\x0a\n");
  const size_t before = log().size();
  clickAndWait(kInstallId, 60s);
  // More lines after the failed one: a second Connect.
  writeUnitConfig("devices=one\n");
  clickAndWait(kConnectId, 15s);
  const std::wstring cause = L"adb: failed\uFFFD to install\uFFFD act.apk";
  EXPECT_EQ(
      linesFrom(log(), before),
      (Lines{L"Step 1 of 3: Downloading WiFi enabler...",
             L"Step 1 of 3: Installing WiFi enabler...", L"Step 1 of 3 — error: " + cause,
             L"Searching for devices...", L"Device: R58N12ABCDE", L"Android ID: " + kShownID}))
      << show(linesFrom(log(), before));

  // The whole log again in German, then one more line.
  const size_t lines = log().size();
  selectLanguage(2);
  const std::vector<LogLine> german = log();
  ASSERT_EQ(german.size(), lines) << show(linesFrom(german, 0));
  EXPECT_EQ(linesFrom(german, before),
            (Lines{L"Schritt 1 von 3: WiFi enabler wird heruntergeladen...",
                   L"Schritt 1 von 3: WiFi enabler wird installiert...",
                   L"Schritt 1 von 3 — Fehler: " + cause, L"Suche nach Geräten...",
                   L"Gerät: R58N12ABCDE", L"Android ID: " + kShownID}))
      << show(linesFrom(german, before));
  clickAndWait(kConnectId, 15s);
  EXPECT_EQ(linesFrom(log(), lines),
            (Lines{L"Suche nach Geräten...", L"Gerät: R58N12ABCDE", L"Android ID: " + kShownID}))
      << show(linesFrom(log(), lines));
}

// Closing the window ends the program at once, whatever work runs. The files of the abandoned
// work go with it: the system deletes every temporary file the program was still writing.
class ClosingMidWork : public Journeys {
 protected:
  // Under Wine without a window manager, a managed window's close waits 2 s for the manager to
  // withdraw it before the window goes, and meanwhile the program works on; on Windows it goes
  // at once. The program's windows are unmanaged here, so the close lands when the test means.
  void SetUp() override {
    Journeys::SetUp();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (appDefaults() + L"\\X11 Driver").c_str(), 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t no[] = L"N";
    RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(no), sizeof no);
    RegCloseKey(key);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, appDefaults().c_str());
    Journeys::TearDown();
  }
  static std::wstring appDefaults() {
    return L"Software\\Wine\\AppDefaults\\" +
           std::filesystem::path(gSetup.program).filename().wstring();
  }

  // Waits until the work has made a file named prefix...suffix in `folder`.
  bool waitForFile(const std::filesystem::path& folder, const std::wstring& prefix,
                   const std::wstring& suffix) {
    // The limit only guards against work that never gets there.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (filesMatchingIn(folder, prefix, suffix).empty()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  bool hasADB() { return std::filesystem::exists(privateFolder() / L"adb.exe"); }
};

TEST_F(ClosingMidWork, DuringAComponentDownloadLeavesNoComponentFileAndTheADBSetWhole) {
  placeSimulatedADB();
  writeUnitConfig("devices=one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(connectReadyUnit());
  simSet("component=stall");  // the headers and two bytes, then nothing
  ASSERT_NO_FATAL_FAILURE(click(kInstallId));
  ASSERT_TRUE(waitForFile(temp(), L"act_", L".apk")) << "the download made no file";
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  EXPECT_TRUE(filesMatching(L"act_", L".apk").empty()) << "component file left behind";
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(privateFolder() / L"adb.exe", ec),
            std::filesystem::file_size(gSetup.simADB, ec));
}

TEST_F(ClosingMidWork, DuringThePlatformToolsDownloadLeavesNoArchive) {
  writeUnitConfig("devices=one\n");  // and no adb yet
  simSet("tools=stall");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(click(kConnectId));
  ASSERT_TRUE(waitForFile(temp(), L"adbtools_", L".zip")) << "the download made no file";
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  EXPECT_TRUE(filesMatching(L"adbtools_", L".zip").empty()) << "archive left behind";
  EXPECT_FALSE(hasADB());
}

TEST_F(ClosingMidWork, WhileADBIsUnpackedLeavesNeitherPartsNorArchiveAndTheNextStartProvisions) {
  writeUnitConfig("devices=one\n");  // and no adb yet
  simSet("tools=slow-unpack");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(click(kConnectId));
  ASSERT_TRUE(waitForFile(privateFolder(), L"AdbWinApi.dll.", L".part")) << "no unpacking seen";
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  EXPECT_TRUE(filesMatchingIn(privateFolder(), L"", L".part").empty()) << "partial file left";
  EXPECT_TRUE(filesMatching(L"adbtools_", L".zip").empty()) << "archive left behind";
  // The window closed mid-way, so there is no adb.exe (never one without its libraries).
  EXPECT_FALSE(hasADB());

  // The next start finds no adb and provisions a whole set.
  simSet("tools=ok");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  EXPECT_EQ(textOf(kStatusTextId), L"Connected: R58N12ABCDE");
  for (const wchar_t* file : {L"adb.exe", L"AdbWinApi.dll", L"AdbWinUsbApi.dll"})
    EXPECT_TRUE(std::filesystem::exists(privateFolder() / file)) << narrow(file);
  EXPECT_TRUE(filesMatchingIn(privateFolder(), L"", L".part").empty());
}

// A power cut between the rename and the disk write can leave an empty adb.exe beside its two
// libraries. Such a set is not trusted: Connect downloads adb again and finds the unit.
TEST_F(Journeys, AnEmptyAdbIsFetchedAgainAndConnectFindsTheUnit) {
  placeSimulatedADB();
  std::filesystem::resize_file(privateFolder() / L"adb.exe", 0);
  writeUnitConfig("devices=one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  EXPECT_EQ(linesFrom(log(), 2), (Lines{L"Searching for devices...",
                                        L"First launch: downloading components, please wait...",
                                        L"Device: R58N12ABCDE", L"Android ID: " + kShownID}))
      << show(linesFrom(log(), 2));
  EXPECT_EQ(textOf(kStatusTextId), L"Connected: R58N12ABCDE");
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(privateFolder() / L"adb.exe", ec),
            std::filesystem::file_size(gSetup.simADB, ec));
  EXPECT_TRUE(filesMatchingIn(privateFolder(), L"", L".part").empty());
}

TEST_F(Journeys, AnAdbThatHangsIsEndedAfterTenSeconds) {
  placeSimulatedADB();
  writeUnitConfig("hang=devices\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(click(kConnectId));
  // The hung adb is there to be seen while Connect waits for it.
  while (adbProcessesFromTemp().empty() && std::chrono::steady_clock::now() - start < 5s)
    std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(adbProcessesFromTemp().empty()) << "no adb started from the private folder";
  waitForEnd(2, kConnectId, 60s);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 9500ms);
  EXPECT_LT(took, 45s);  // four times the quiet 10.1 s: not the step limit, not forever
  EXPECT_EQ(linesFrom(log(), 2), (Lines{L"Searching for devices...", L"ADB: Timeout (10s)"}));
  EXPECT_EQ(textOf(kStatusTextId), L"Connection error");
  EXPECT_TRUE(isEnabled(kConnectId));
  EXPECT_FALSE(isEnabled(kInstallId));
  // The hung adb went with the time-out (allowing the system a moment to reap it).
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!adbProcessesFromTemp().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(adbProcessesFromTemp().empty()) << "the hung adb is still running";
}

// A phone charging on the same computer is ready too: Connect uses the first unit adb lists and
// names the other on a line of its own after the Android ID, rendered again in every language.
// With TA_E2E_SCREENS naming a folder, the window is saved there in each language (NN-name.bmp).
TEST_F(Journeys, ASecondReadyUnitIsNamedAfterTheAndroidIDInEveryLanguage) {
  placeSimulatedADB();
  writeUnitConfig("devices=two\nsecond_serial=emulator-5554\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 15s);
  EXPECT_EQ(linesFrom(log(), 2),
            (Lines{L"Searching for devices...", L"Device: R58N12ABCDE", L"Android ID: " + kShownID,
                   L"Other ready devices are attached too: emulator-5554. If the device above is "
                   L"not the head unit, unplug every device except the head unit and click "
                   L"“Connect” again."}))
      << show(linesFrom(log(), 2));
  EXPECT_EQ(textOf(kStatusTextId), L"Connected: R58N12ABCDE");

  for (size_t i = 0; i < kLangCount; ++i) {
    SCOPED_TRACE(langs[i].Name);
    selectLanguage(static_cast<int>(i));
    const std::vector<LogLine> lines = log();
    ASSERT_EQ(lines.size(), 6u) << show(linesFrom(lines, 0));
    EXPECT_EQ(lines[4].text, widen("Android ID: ") + kShownID);
    EXPECT_EQ(lines[5].text, widen(formatText(langs[i].DevOthers, {"emulator-5554"})));
    saveScreenIfAsked(L"0" + std::to_wstring(i + 1) + L"-two-units.bmp");
  }
  EXPECT_EQ(log()[5].text,
            L"Подключены и другие готовые устройства: emulator-5554. Если указанное выше "
            L"устройство — не ГУ, отсоедините все устройства, кроме ГУ, и снова нажмите "
            L"«Подключить».");
}

// The unit is still shaking hands with adb's fresh server when the first Connect asks: Connect
// asks again and finds it ready, with no "not found" line on the way.
TEST_F(Journeys, FirstConnectWaitsForAUnitThatIsStillComingUp) {
  placeSimulatedADB();
  writeUnitConfig("devices=offline,connecting,one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 15s);
  EXPECT_EQ(linesFrom(log(), 2), (Lines{L"Searching for devices...", L"Device: R58N12ABCDE",
                                        L"Android ID: " + kShownID}))
      << show(linesFrom(log(), 2));
  EXPECT_EQ(textOf(kStatusTextId), L"Connected: R58N12ABCDE");
  EXPECT_TRUE(isEnabled(kInstallId) && isEnabled(kRemoveId));
}

TEST_F(Journeys, ReconnectAfterUnplugKeepsTheEarlierIdentification) {
  placeSimulatedADB();
  writeUnitConfig("devices=one\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(connectReadyUnit());

  writeUnitConfig("devices=none\n");  // unplugged
  const size_t before = log().size();
  clickAndWait(kConnectId, 15s);
  EXPECT_EQ(linesFrom(log(), before), (Lines{L"Searching for devices...", kNoDevFound}));
  EXPECT_EQ(textOf(kStatusTextId), L"Connection error");
  EXPECT_EQ(statusDotColour(kRed), kRed);
  EXPECT_EQ(textOf(kAndroidIdFieldId), kShownID);
  EXPECT_TRUE(isEnabled(kConnectId) && isEnabled(kInstallId) && isEnabled(kRemoveId));
}

}  // namespace
}  // namespace ta::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: ta_e2e_tests <TirvaActivatorSim.exe> <sim_adb.exe>\n");
    return 2;
  }
  ta::e2e::setUpFromCommandLine(argv[1], argv[2]);
  const auto start = std::chrono::steady_clock::now();
  const int rc = RUN_ALL_TESTS();
  std::printf("[ measure  ] end-to-end journeys took %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()));
  return rc;
}
