// The whole Install job through the program's window and Google's real adb, against the same work
// done bare in this process. Each round times both, in alternating order:
//   window  a click on Install in TirvaActivatorSim.exe until its work has ended (the log grew and
//           Connect is enabled again; the wait looks every 20 ms): the manifest, two component
//           downloads, three adb calls (two installs and a setting), all in the program;
//   bare    the same manifest GET and downloads with WinHTTP (written to a file, as the program
//           streams them), and the same adb command lines run through the same adb.exe (the relay
//           to the real adb, sim/adb_bench.py, and its unit, sim/adb_unit.py), started hidden with
//           its output read from a pipe; no window, no threads of ours, no checks.
// The overhead is (window - bare) / bare per round; the row gives its median and spread.
// Needs the simulated services on TA_SIM_PORT and the real-adb bench on TA_ADB_RELAY_PORT (bench/
// run.sh starts both). Usage: bench_install.exe <TirvaActivatorSim.exe> <adb_relay.exe> [rounds]
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "platform/command_line.h"
#include "platform/text_win.h"
#include "tests/e2e/journey_win.h"
#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;
using bench::Clock;

int gRounds = 5;

// Runs `adb` with `args` as the program starts adb (hidden, output to a pipe read to its end);
// true when it ended with status 0.
bool runBare(const std::filesystem::path& adb, const std::vector<std::string>& args) {
  const Result<std::string> line = buildCommandLine(narrow(adb.wstring()), args);
  if (!line) return false;
  std::wstring commandLine = widen(line.value());
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inheritable, 0)) return false;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.wShowWindow = SW_HIDE;
  si.hStdOutput = si.hStdError = write;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(adb.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return false;
  }
  CloseHandle(pi.hThread);
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(read, buf, sizeof buf, &n, nullptr) && n > 0) {
  }
  CloseHandle(read);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return code == 0;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class InstallBench : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    adbBench("/reset");
    placeSimulatedADB();
  }
  void TearDown() override {
    Journey::TearDown();
    adbBench("/reset");
  }

  // The job the program does for Install, without the program; its time in ms (< 0: failed).
  // The bare job's adb calls alone add to `adbMs`.
  double bareInstall(const std::string& serial, const std::string& androidID, double& adbMs) {
    const auto t0 = Clock::now();
    const Result<std::string> manifest =
        httpGetURL(simBase() + "/api/activator/download?device_id=" + androidID);
    if (!manifest) return -1;
    const nlohmann::json steps = nlohmann::json::parse(manifest.value())["steps"];
    int i = 0;
    for (const nlohmann::json& step : steps) {
      std::vector<std::string> args = {"-s", serial};
      for (std::string& w : words(step.value("adb", ""))) args.push_back(std::move(w));
      const std::filesystem::path file = temp() / ("act_bare_" + std::to_string(i++) + ".apk");
      if (step.contains("url")) {
        const Result<std::string> body = httpGetURL(step.value("url", ""));
        if (!body) return -1;
        std::ofstream(file, std::ios::binary) << body.value();
        for (std::string& a : args)
          if (a == "{apk}") a = narrow(file.wstring());
      }
      const auto adbStart = Clock::now();
      const bool ok = runBare(privateFolder() / L"adb.exe", args);
      adbMs += bench::msSince(adbStart);
      std::filesystem::remove(file);
      if (!ok) return -1;
    }
    return bench::msSince(t0);
  }

  double windowInstall() {
    const size_t before = log().size();
    const auto t0 = Clock::now();
    click(kInstallId);
    waitForEnd(before, kInstallId, 120s);
    const double ms = bench::msSince(t0);
    const std::vector<LogLine> all = log();
    const Lines got = withoutProgressLines(
        std::vector<LogLine>(all.begin() + static_cast<long>(before), all.end()));
    return got == kSimInstallLines ? ms : -1;
  }
};

TEST_F(InstallBench, WindowAgainstBare) {
  const nlohmann::json u = adbBench("/unit?state=ready");
  const std::string serial = u.value("serial", "");
  ASSERT_EQ(adbBench("/settle?serial=" + serial).value("state", ""), "device");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  ASSERT_EQ(textOf(kStatusTextId), L"Connected: " + widen(serial));
  const std::string androidID = "0123456789abcdef";  // the unit's (sim/adb_unit.py)

  // One untimed run of each warms WinHTTP, the relay and the unit's connection.
  ASSERT_GE(windowInstall(), 0);
  double adbMs = 0;
  ASSERT_GE(bareInstall(serial, androidID, adbMs), 0);
  std::vector<double> windowMs, bareMs, bareADBMs, overhead;
  for (int r = 0; r < gRounds; ++r) {
    double w = 0, b = 0;
    adbMs = 0;
    if (r % 2) {
      b = bareInstall(serial, androidID, adbMs);
      w = windowInstall();
    } else {
      w = windowInstall();
      b = bareInstall(serial, androidID, adbMs);
    }
    ASSERT_GE(w, 0) << "the window's Install failed in round " << r;
    ASSERT_GE(b, 0) << "the bare Install failed in round " << r;
    std::printf("round %d: window %.0f ms, bare %.0f ms (adb calls %.0f ms), overhead %+.1f %%\n",
                r, w, b, adbMs, 100 * (w - b) / b);
    windowMs.push_back(w);
    bareMs.push_back(b);
    bareADBMs.push_back(adbMs);
    overhead.push_back(100 * (w - b) / b);
  }
  const double median = bench::median(overhead);
  bench::printRow(
      "Install of three steps (two downloads) with the real adb, "
      "overhead (min to max over " +
          std::to_string(gRounds) + " rounds)",
      bench::fmt("%.0f ms", bench::median(windowMs)), bench::fmt("%.0f ms", bench::median(bareMs)),
      bench::fmt("%+.1f %%", median) + " (" + bench::fmt("%+.1f", bench::minOf(overhead)) + " to " +
          bench::fmt("%+.1f %%", bench::maxOf(overhead)) + ")",
      "<= 5 %", median <= 5);
  bench::printRow("- the bare job's three adb calls through the relay (info)",
                  bench::fmt("%.0f ms", bench::median(bareADBMs)), "-", "-", "-", false);
}

}  // namespace
}  // namespace ta::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: bench_install <TirvaActivatorSim.exe> <adb_relay.exe> [rounds]\n");
    return 2;
  }
  if (argc == 4) ta::e2e::gRounds = std::max(1, std::atoi(argv[3]));
  ta::e2e::setUpFromCommandLine(argv[1], argv[2]);
  return RUN_ALL_TESTS();
}
