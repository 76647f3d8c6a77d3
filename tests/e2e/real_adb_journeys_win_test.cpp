// The user's journeys through TirvaActivatorSim.exe against Google's real adb and simulated head
// units that speak adb's wire protocol (sim/adb_unit.py). The program's adb.exe is adb_relay.exe,
// which hands each call to the real adb on the Linux side (sim/adb_bench.py); every test starts
// with adb's server ended, so the program's first adb call starts it as on a new computer.
//
// What Wine cannot show: a unit on a USB cable (these units are reached over loopback TCP, as adb
// reaches an emulator), and adb.exe for Windows itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "journey_win.h"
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
};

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
                      L"[INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]"};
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
