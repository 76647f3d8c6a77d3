// When Connect finds nothing, the log says what Windows itself knows: a debugging interface
// without a working driver, another adb that runs, a unit in its boot loader. The device nodes
// are written into this Wine prefix's device tree and removed afterwards.
//
// What Wine cannot show: every node reads as not started (status 0, problem 0), so a node of
// adb's kind always reads "no working driver" here; on Windows one with a started driver gives
// no line (the portable table covers that shape), or the line of a working interface adb does not
// see. Wine's TCP table names no owner of a listening socket, so the server on adb's port (no
// rival when it served the program's adb) is shown only by the portable table and on Windows.
// Only under Wine can a test write device nodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "journey_win.h"
#include "model/lang.h"
#include "model/text_format.h"
#include "platform/text_win.h"
#include "test_support/adb_double_fixture_win.h"
#include "test_support/system_look_fixture_win.h"
#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;
using test::adbKindIDs;
using test::RunningInBackground;
using test::TestDeviceNode;

const std::wstring kSearching = L"Searching for devices...";
const std::wstring kNoDriverLine =
    L"Windows sees a USB debugging interface (VID_2207 PID_0006) but has no working driver for "
    L"it: in Device Manager, install the head unit maker's USB driver (or Google's USB driver) "
    L"for this device, then click “Connect” again.";

// The unit's adb interface, as a composite unit without a driver shows it.
std::unique_ptr<TestDeviceNode> driverlessUnit() {
  auto node = std::make_unique<TestDeviceNode>(
      L"VID_2207&PID_0006&MI_01", L"7&2f1e6b3a&0&0001",
      std::vector<std::wstring>{L"USB\\VID_2207&PID_0006&REV_0310&MI_01",
                                L"USB\\VID_2207&PID_0006&MI_01"},
      adbKindIDs(L"01"));
  EXPECT_TRUE(node->written());
  return node;
}

class LookJourneys : public Journey {
 protected:
  // The lines of one Connect, after its click.
  Lines connect() {
    const size_t before = log().size();
    clickAndWait(kConnectId, 15s);
    return linesFrom(log(), before);
  }

  // The adb double as `folder`'s adb.exe, left running (as another program's adb server runs)
  // until the object goes. In the private folder it becomes the program's own adb, and answers
  // the program's `adb devices` with an empty list (the program's environment has no script).
  // `startedFrom` is the folder's path to start it by (another name for it, say).
  std::unique_ptr<RunningInBackground> runningADB(const std::filesystem::path& folder,
                                                  const wchar_t* securityDescriptor = nullptr,
                                                  std::filesystem::path startedFrom = {}) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(test::doublePath(), folder / L"adb.exe",
                               std::filesystem::copy_options::overwrite_existing);
    if (startedFrom.empty()) startedFrom = folder;
    const test::ScopedScript sleeps("sleep 120000");
    auto running = std::make_unique<RunningInBackground>((startedFrom / L"adb.exe").wstring(), L"",
                                                         securityDescriptor);
    EXPECT_TRUE(running->running());
    return running;
  }

  // The log line at `index` in each language, switched to in turn: `field` naming `named`.
  // Where TA_E2E_SCREENS names a folder, the window is saved there in each (NN-<screen>.bmp).
  void expectInEveryLanguage(size_t index, LangText field, const std::string& named,
                             const std::wstring& screen) {
    for (size_t i = 0; i < kLangCount; ++i) {
      SCOPED_TRACE(langs[i].Name);
      selectLanguage(static_cast<int>(i));
      const std::vector<LogLine> lines = log();
      ASSERT_GT(lines.size(), index);
      EXPECT_EQ(lines[index].text, widen(formatText(langs[i].*field, {named})));
      saveScreenIfAsked(L"0" + std::to_wstring(i + 1) + L"-" + screen + L".bmp");
    }
    selectLanguage(0);
  }
};

TEST_F(LookJourneys, ADriverlessInterfaceIsNamedInEveryLanguageUntilItGoesThenTheBootLoader) {
  if (const auto why = test::whyNoTestDeviceNodes()) GTEST_SKIP() << *why;
  placeSimulatedADB();
  writeUnitConfig("devices=none\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());

  auto unit = driverlessUnit();
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound, kNoDriverLine}));
  EXPECT_EQ(textOf(kStatusTextId), L"Connection error");
  EXPECT_TRUE(isEnabled(kConnectId));

  // Русский: the line is rendered again, with the same vendor and product.
  selectLanguage(8);
  EXPECT_EQ(log().back().text,
            L"Windows видит интерфейс USB-отладки (VID_2207 PID_0006), но рабочего драйвера для "
            L"него нет: в диспетчере устройств установите для этого устройства USB-драйвер "
            L"производителя ГУ (или USB-драйвер Google), затем снова нажмите «Подключить».");
  expectInEveryLanguage(log().size() - 1, &Lang::DevNoDriver, "VID_2207 PID_0006", L"no-driver");

  // The node is gone (the driver installed, the unit unplugged): nothing more to say.
  unit.reset();
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound}));

  // The unit restarted into its boot loader.
  const TestDeviceNode fastboot(L"VID_18D1&PID_4EE0", L"0123456789ABCDEF",
                                {L"USB\\VID_18D1&PID_4EE0&REV_0100", L"USB\\VID_18D1&PID_4EE0"},
                                adbKindIDs(L"03"));
  ASSERT_TRUE(fastboot.written());
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound,
                              L"The head unit is in its boot loader (fastboot mode): restart it "
                              L"normally, then click “Connect” again."}));
  expectInEveryLanguage(log().size() - 1, &Lang::DevBootLoader, "", L"boot-loader");
}

TEST_F(LookJourneys, AnotherADBIsNamedByItsPathButTheProgramsOwnIsNot) {
  placeSimulatedADB();
  writeUnitConfig("devices=none\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());

  // Another program's adb, from a folder with a space and a letter outside ASCII.
  const std::filesystem::path suite = temp() / L"Phone Suite Ünï";
  {
    const auto other = runningADB(suite);
    const std::wstring path = (suite / L"adb.exe").wstring();
    EXPECT_EQ(connect(),
              (Lines{kSearching, kNoDevFound,
                     L"Another adb is running (" + path +
                         L") and may be holding the head unit: close the program that started "
                         L"it, then click “Connect” again."}));
    expectInEveryLanguage(log().size() - 1, &Lang::DevOtherADB, narrow(path), L"other-adb");
  }
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound}));

  // The program's own adb, left running as its server runs: not named, also when it was started
  // by another name for its folder (a subst drive; under Wine, drive Z:), which the path's text
  // does not show.
  {
    const auto own = runningADB(privateFolder());
    EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound}));
  }
  const test::DriveAlias alias(privateFolder());
  ASSERT_FALSE(alias.path().empty());
  const auto own = runningADB(privateFolder(), nullptr, alias.path());
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound}));
}

// The program's temporary directory reached by another name (a subst drive; under Wine, drive Z:):
// its own adb, left running as its server runs and started by the folder's usual name, is still
// its own, though the two paths' texts differ.
TEST_F(LookJourneys, TheProgramsOwnADBIsKnownWhenItsFolderIsReachedByAnotherName) {
  const std::filesystem::path usualName = privateFolder();
  const test::DriveAlias alias(temp());
  ASSERT_FALSE(alias.path().empty());
  reachTempBy(alias.path());
  placeSimulatedADB();
  writeUnitConfig("devices=none\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const auto own = runningADB(usualName);
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound}));
}

// An adb that this user cannot open (another user's, or a service's; an elevated adb of this same
// user can be opened and is named by its path) is named by its name and process ID. Wine checks a
// process object's security descriptor as Windows does: one that lets only SYSTEM in cannot be
// opened.
TEST_F(LookJourneys, AnADBThatCannotBeOpenedIsNamedByItsNameAndProcessID) {
  placeSimulatedADB();
  writeUnitConfig("devices=none\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const auto locked = runningADB(temp() / L"OtherUser", L"D:(A;;GA;;;SY)");
  const std::string named = "adb.exe with PID " + std::to_string(locked->pid());
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound,
                              L"Another adb is running (" + widen(named) +
                                  L") and may be holding the head unit: close the program that "
                                  L"started it, then click “Connect” again."}));
  for (size_t i = 0; i < kLangCount; ++i) {
    SCOPED_TRACE(langs[i].Name);
    selectLanguage(static_cast<int>(i));
    const std::string inLang =
        formatText(langs[i].DevADBProcess, {"adb.exe", static_cast<int64_t>(locked->pid())});
    EXPECT_EQ(log().back().text, widen(formatText(langs[i].DevOtherADB, {inLang})));
    saveScreenIfAsked(L"0" + std::to_wstring(i + 1) + L"-adb-no-access.bmp");
  }
  selectLanguage(0);
}

// When adb cannot be asked (it runs past its limit: a foreign server holds its port, say), the
// look follows adb's own line all the same.
TEST_F(LookJourneys, WhenADBRunsPastItsLimitTheCausesFollowItsLine) {
  placeSimulatedADB();
  writeUnitConfig("hang=devices\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  auto unit = driverlessUnit();
  const std::filesystem::path suite = temp() / L"Phone Suite";
  const auto other = runningADB(suite);
  EXPECT_EQ(connect(), (Lines{kSearching, L"ADB: Timeout (10s)", kNoDriverLine,
                              L"Another adb is running (" + (suite / L"adb.exe").wstring() +
                                  L") and may be holding the head unit: close the program that "
                                  L"started it, then click “Connect” again."}));
  EXPECT_EQ(textOf(kStatusTextId), L"Connection error");
  EXPECT_TRUE(isEnabled(kConnectId));
}

// When adb's set-up failed (Google's download refused) or the program's adb can no longer be
// started, adb never ran: another adb that runs is not why, and a line telling to close it and
// click Connect again would send the user the wrong way (only a new start tries the set-up
// again). adb's line and the set-up's hint stand alone.
TEST_F(LookJourneys, AfterADBsSetUpFailedNoOtherADBIsNamed) {
  writeUnitConfig("devices=one\n");
  simSet("tools=404");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const auto other = runningADB(temp() / L"Phone Suite");
  const std::wstring hint = widen(formatText(langs[0].HintADBRetry, {"127.0.0.1"}));
  EXPECT_EQ(connect(), (Lines{kSearching, L"First launch: downloading components, please wait...",
                              L"ADB: HTTP 404", hint}));
  EXPECT_EQ(connect(), (Lines{kSearching, L"ADB: HTTP 404", hint}));
}

TEST_F(LookJourneys, WhenTheProgramsADBIsGoneNoOtherADBIsNamed) {
  placeSimulatedADB();
  writeUnitConfig("devices=none\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound}));
  const std::filesystem::path adb = privateFolder() / L"adb.exe";
  ASSERT_TRUE(std::filesystem::remove(adb));  // an antivirus took it away
  const auto other = runningADB(temp() / L"Phone Suite");
  const Lines lines = connect();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], kSearching);
  EXPECT_EQ(lines[1].rfind(L"ADB: ", 0), 0u) << narrow(lines[1]);
  EXPECT_EQ(lines[2], widen(formatText(langs[0].HintADBRemoved, {narrow(adb.wstring())})));
}

// A unit that adb lists keeps exactly its own lines, whatever the device tree shows.
TEST_F(LookJourneys, AUnitADBListsGetsNoDriverLine) {
  if (const auto why = test::whyNoTestDeviceNodes()) GTEST_SKIP() << *why;
  placeSimulatedADB();
  writeUnitConfig("devices=unauthorized\n");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const auto unit = driverlessUnit();

  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound,
                              L"The head unit is asking for permission: unlock its screen, allow "
                              L"USB debugging for this computer, then click “Connect” again."}));
  writeUnitConfig("devices=one\n");
  EXPECT_EQ(connect(), (Lines{kSearching, L"Device: R58N12ABCDE", L"Android ID: " + kShownID}));
  writeUnitConfig("devices=none\n");
  EXPECT_EQ(connect(), (Lines{kSearching, kNoDevFound, kNoDriverLine}));
}

}  // namespace
}  // namespace ta::e2e
