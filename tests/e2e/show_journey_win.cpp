// Shows the whole simulated journey as a user would go through it, for scripts/run.sh on a
// machine without a display: TirvaActivatorSim.exe with an empty private folder, Connect (which
// first fetches adb from the simulated Platform-Tools download), Install with its component
// downloads and progress lines, a switch to Deutsch, Remove. The adb in that download is
// adb_relay.exe, so the program works with Google's real adb (sim/adb_bench.py, whose relay port
// is TA_ADB_RELAY_PORT) and a simulated unit on adb's wire protocol (sim/adb_unit.py). The window
// is driven from outside like in the end-to-end tests. The activity log is printed (UTF-8) as it
// grows, and after each stage the window is saved as <screens>/NN-stage.bmp and announced on a line
// of its own:
//
//   screenshot <Windows path of the .bmp>
//
//   ta_show_journey <TirvaActivatorSim.exe> <screens folder>
//
// Exits 0 only when every stage ended as it should; the journey stops at the first stage that
// did not.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "journey_win.h"
#include "platform/text_win.h"
#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;

std::filesystem::path gScreens;

void say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

class ShowJourney : public Journey {
 protected:
  HWND top() { return GetAncestor(control(kLogViewId), GA_ROOT); }

  void stage(const std::string& title) { say("\n== " + title + "\n"); }

  // Prints the log's whole lines not printed yet. The log only grows between two language
  // switches; after a switch, which renders it anew, printed_ is set back to 0.
  void follow() {
    const std::wstring text = uitest::textOf(control(kLogViewId));
    const size_t end = text.rfind(L"\r\n");
    if (end == std::wstring::npos || end + 2 <= printed_) return;
    std::string chunk;
    size_t from = printed_;
    for (size_t eol = text.find(L"\r\n", from); eol != std::wstring::npos && eol < end + 2;
         eol = text.find(L"\r\n", from)) {
      chunk += "  " + narrow(text.substr(from, eol - from)) + "\n";
      from = eol + 2;
    }
    printed_ = end + 2;
    say(chunk);
  }

  // Clicks the button and follows the log until the work has ended (a longer log with Connect
  // enabled again, as in Journey::waitForEnd).
  void clickAndFollow(int controlID, std::chrono::seconds limit) {
    const size_t before = log().size();
    ASSERT_NO_FATAL_FAILURE(click(controlID));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      follow();
      if (log().size() > before && isEnabled(kConnectId)) {
        follow();
        return;
      }
      std::this_thread::sleep_for(100ms);
    }
    FAIL() << "the work of button " << controlID << " did not end within " << limit.count() << " s";
  }

  void screenshot(const std::string& name) {
    // The screen follows the window's painting with a short delay.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(top(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    std::this_thread::sleep_for(700ms);
    const std::filesystem::path file = gScreens / widen(name + ".bmp");
    ASSERT_TRUE(saveWindowImage(top(), file)) << "cannot save " << narrow(file.wstring());
    say("screenshot " + narrow(file.wstring()) + "\n");
  }

  // A journey that stopped leaves the window as it was then.
  void TearDown() override {
    if (HasFailure() && windowUp_ && IsWindow(top())) {
      follow();
      screenshot("99-stopped");
    }
    Journey::TearDown();
  }

  size_t printed_ = 0;
  bool windowUp_ = false;
};

TEST_F(ShowJourney, FromFirstRunToRemove) {
  // A unit that is ready, adb's server not running, and a private folder that holds no adb yet:
  // a first run on a new computer.
  adbBench("/reset");
  const std::wstring serial = widen(adbBench("/unit?state=ready").value("serial", ""));
  ASSERT_FALSE(serial.empty()) << "no simulated unit";
  simSet("component=paced");

  stage("Start: the window, with a private folder that holds no adb yet");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  windowUp_ = true;
  follow();
  ASSERT_NO_FATAL_FAILURE(screenshot("01-started"));

  stage(
      "Connect: first adb from the simulated Platform-Tools download, then Google's adb finds "
      "the unit");
  ASSERT_NO_FATAL_FAILURE(clickAndFollow(kConnectId, 60s));
  ASSERT_EQ(textOf(kStatusTextId), L"Connected: " + serial);
  ASSERT_TRUE(std::filesystem::exists(privateFolder() / L"adb.exe")) << "adb was not provisioned";
  ASSERT_NO_FATAL_FAILURE(screenshot("02-connected"));

  stage("Install: the manifest for this unit, its components downloaded and installed");
  const size_t beforeInstall = log().size();
  ASSERT_NO_FATAL_FAILURE(clickAndFollow(kInstallId, 180s));
  const std::vector<LogLine> all = log();
  const std::vector<LogLine> installLines(all.begin() + static_cast<long>(beforeInstall),
                                          all.end());
  ASSERT_EQ(withoutProgressLines(installLines), kSimInstallLines)
      << show(withoutProgressLines(installLines));
  ASSERT_GT(installLines.size(), kSimInstallLines.size()) << "no download progress line";
  ASSERT_EQ(adbBench("/units")[0]["packages"], nlohmann::json(kSimPackages));
  ASSERT_NO_FATAL_FAILURE(screenshot("03-installed"));

  stage("Language: Deutsch; the whole log is shown again in German");
  selectLanguage(2);
  printed_ = 0;
  follow();
  ASSERT_EQ(log().back().text, L"Fertig!");
  ASSERT_NO_FATAL_FAILURE(screenshot("04-deutsch"));

  stage("Remove: the installation undone, in German");
  ASSERT_NO_FATAL_FAILURE(clickAndFollow(kRemoveId, 180s));
  ASSERT_EQ(log().back().text, L"Fertig!");
  ASSERT_TRUE(adbBench("/units")[0]["packages"].empty()) << "packages left on the unit";
  ASSERT_NO_FATAL_FAILURE(screenshot("05-removed"));
}

// Failures as plain lines; GoogleTest's own progress report stays out of the journey's output.
class FailurePrinter : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& r) override {
    if (r.failed())
      say(std::string("\nFAILED: ") + (r.file_name() ? r.file_name() : "") + ":" +
          std::to_string(r.line_number()) + ": " + r.message() + "\n");
  }
};

}  // namespace
}  // namespace ta::e2e

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and "\n" reach the terminal unchanged
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: ta_show_journey <TirvaActivatorSim.exe> <screens>\n");
    return 2;
  }
  using ta::e2e::gSetup;
  gSetup.program = ta::uitest::windowsPath(argv[1]);
  ta::e2e::gScreens = ta::uitest::windowsPath(argv[2]);
  std::filesystem::create_directories(ta::e2e::gScreens);
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  gSetup.baseTemp = std::wstring(temp, n > 0 && temp[n - 1] == L'\\' ? n - 1 : n);

  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new ta::e2e::FailurePrinter);
  const int rc = RUN_ALL_TESTS();
  ta::e2e::say(rc == 0 ? "\njourney complete\n" : "\njourney FAILED\n");
  return rc;
}
