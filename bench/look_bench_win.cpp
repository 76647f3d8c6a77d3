// The cost of the look at the system when Connect finds nothing: a whole Connect whose adb (the
// adb double as "adb.exe", answering `adb devices` with an empty list) lists no unit, without the
// look (the floor) and with it, in alternating rounds; then the same with many more USB device
// nodes in the device tree (written into Wine's registry, and removed at the end), and the look
// alone. The Connect reports to a recording view, as in the tests.
// Under Wine every node of adb's kind reads as having no working driver, and the process list
// holds only this prefix's processes; on Windows the tree is larger (a few hundred nodes of all
// kinds, of which the look reads only the USB bus's).
// Usage: bench_look.exe [rounds] [more USB nodes, per level...]   (default: 21 60 300)
#include <windows.h>

#include <setupapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adb/adb_runner_win.h"
#include "adb/provisioning_win.h"
#include "bench/bench_stats.h"
#include "bench/bench_win.h"
#include "device/connect.h"
#include "device/not_found_causes.h"
#include "platform/files_win.h"
#include "platform/system_look_win.h"
#include "platform/text_win.h"
#include "test_support/fake_view.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/pe_bytes.h"
#include "test_support/system_look_fixture_win.h"

using namespace ta::bench;

namespace {

ta::SystemLook look(ta::PortHolders holders = ta::PortHolders::AmongADBs) {
  return ta::lookAtSystem(ta::ensureADB().value(), holders);
}

// Present device nodes of every kind, as the look could see them.
int presentNodes(const wchar_t* enumerator) {
  const HDEVINFO set =
      SetupDiGetClassDevsW(nullptr, enumerator, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return -1;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  int n = 0;
  while (SetupDiEnumDeviceInfo(set, static_cast<DWORD>(n), &info)) ++n;
  SetupDiDestroyDeviceInfoList(set);
  return n;
}

// USB nodes as a busy PC has them: composite devices, their interfaces of other kinds (HID,
// mass storage, audio), and a few interfaces of adb's kind without a driver.
std::vector<std::unique_ptr<ta::test::TestDeviceNode>> writeNodes(int count) {
  std::vector<std::unique_ptr<ta::test::TestDeviceNode>> nodes;
  const std::vector<std::wstring> classes[] = {
      {L"USB\\Class_03&SubClass_01&Prot_02", L"USB\\Class_03&SubClass_01", L"USB\\Class_03"},
      {L"USB\\Class_08&SubClass_06&Prot_50", L"USB\\Class_08&SubClass_06", L"USB\\Class_08"},
      {L"USB\\DevClass_00&SubClass_00&Prot_00", L"USB\\DevClass_00", L"USB\\COMPOSITE"},
      {L"USB\\Class_01&SubClass_01&Prot_00", L"USB\\Class_01&SubClass_01", L"USB\\Class_01"},
  };
  for (int i = 0; i < count; ++i) {
    wchar_t device[64];
    std::swprintf(device, 64, L"VID_7A%02X&PID_%04X&MI_%02X", i % 256, i, i % 4);
    const bool adbKind = i % 50 == 0;
    nodes.push_back(std::make_unique<ta::test::TestDeviceNode>(
        device, L"7&1&0&" + std::to_wstring(i),
        std::vector<std::wstring>{L"USB\\" + std::wstring(device)},
        adbKind ? ta::test::adbKindIDs(L"01") : classes[i % 4]));
    if (!nodes.back()->written()) {
      std::fprintf(stderr, "cannot write device node %d\n", i);
      return {};
    }
  }
  return nodes;
}

struct Series {
  const char* name;
  std::function<void()> call;
  std::vector<double> ms;

  void time(int hostsBefore) {
    settleConsoleHosts(hostsBefore);
    const auto start = Clock::now();
    call();
    ms.push_back(msSince(start));
  }
};

void printSeries(const std::vector<Series>& series) {
  for (const Series& s : series)
    std::printf("%-28s median %7.2f ms  min %7.2f ms  max %7.2f ms\n", s.name, median(s.ms),
                minOf(s.ms), maxOf(s.ms));
}

// One level of the device tree: Connect without and with the look, the look alone and Wine's
// listing of the USB nodes, in alternating rounds; prints the details and the rows.
void measureLevel(const std::function<void(ta::LookAtSystem)>& connect, int rounds, int hosts,
                  int moreNodes) {
  std::vector<Series> series = {
      {"Connect, no look", [&] { connect({}); }, {}},
      {"Connect, with the look", [&] { connect(look); }, {}},
      {"the look alone", [] { look(); }, {}},
      {"listing the USB nodes", [] { presentNodes(L"USB"); }, {}},
      {"the look after adb failed", [] { look(ta::PortHolders::AnyProgram); }, {}},
  };
  const auto nodes = writeNodes(moreNodes);
  if (moreNodes > 0 && nodes.empty()) return;
  const int usb = presentNodes(L"USB"), all = presentNodes(nullptr);
  const size_t lines = ta::notFoundCauseLines(look(), ta::ADBAnswer::ListedNoUnit).size();
  for (Series& s : series) s.call();  // warms the caches
  for (int i = 0; i < rounds; ++i)
    for (Series& s : series) s.time(hosts);
  std::printf("%d more USB nodes: %d device nodes present (USB %d); the look gave %zu line(s)\n",
              moreNodes, all, usb, lines);
  printSeries(series);

  const double floor = median(series[0].ms), subject = median(series[1].ms);
  const std::string tree =
      std::to_string(all) + " device nodes, " + std::to_string(usb) + " on USB";
  printRow(moreNodes == 0
               ? "Connect that finds nothing, with the look against without (" + tree + ")"
               : "  the same with " + std::to_string(moreNodes) + " more USB nodes (" + tree + ")",
           fmt("%.1f ms", subject), fmt("%.1f ms", floor), fmt("%+.1f ms", subject - floor),
           "look adds < 100 ms", subject - floor < 100);
  printRow("    the look alone; Wine's listing of the USB nodes in it (info)",
           fmt("%.1f ms", median(series[2].ms)), fmt("%.1f ms", median(series[3].ms)),
           fmt("max %.1f ms", maxOf(series[2].ms)), "-", true);
  printRow("    the look after adb failed (it also reads the port table) (info)",
           fmt("%.1f ms", median(series[4].ms)), fmt("%.1f ms", median(series[2].ms)),
           fmt("%+.1f ms", median(series[4].ms) - median(series[2].ms)), "-", true);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  std::vector<int> levels{0};
  for (int i = 2; i < argc; ++i) levels.push_back(std::atoi(argv[i]));
  if (argc <= 2) levels = {0, 60, 300};
  if (rounds <= 0) return 2;
  ta::test::FreshFolder temp;
  ta::test::TempDirOverride tempOverride(temp.path());
  const std::string folder = ta::joinPath(temp.path(), ta::kADBFolderName);
  const std::string adb = ta::joinPath(folder, "adb.exe");
  // A usable set: the program takes adb only with both libraries beside it, each a Windows image.
  const std::string library = ta::test::peImageBytes() + "placed library\n";
  if (ta::createFolders(folder) ||
      !CopyFileW(besideMe(L"adb_double.exe").c_str(), ta::widen(adb).c_str(), FALSE) ||
      !ta::test::writeWholeFile(ta::joinPath(folder, "AdbWinApi.dll"), library) ||
      !ta::test::writeWholeFile(ta::joinPath(folder, "AdbWinUsbApi.dll"), library)) {
    std::fprintf(stderr, "cannot place the adb double\n");
    return 1;
  }
  SetEnvironmentVariableW(L"ADB_DOUBLE_SCRIPT", nullptr);  // answers as adb: no unit
  SetEnvironmentVariableW(L"ADB_DOUBLE_DEVICES", nullptr);
  if (ta::Result<std::string> found = ta::ensureADB(); !found || found.value() != adb) {
    std::fprintf(stderr, "Connect would not run the double: %s\n",
                 found ? found.value().c_str() : found.error().text.c_str());
    return 1;
  }

  ta::test::FakeView view;
  ta::ui::attach(&view, [] { return true; });
  const auto connect = [&view](ta::LookAtSystem lookAtSystem) {
    ta::connectTask(ta::runADB, ta::steadySettleClock(), lookAtSystem);
    ta::ui::runPosted();
    view = ta::test::FakeView{};
  };
  std::printf("rounds: %d\n", rounds);
  if (const auto why = ta::test::whyNoTestDeviceNodes()) {
    std::printf("only the level without more USB nodes: %s\n", why->c_str());
    levels = {0};
  }
  const int hosts = consoleHosts();
  for (int moreNodes : levels)
    if (moreNodes >= 0) measureLevel(connect, rounds, hosts, moreNodes);
  ta::ui::attach(nullptr, [] { return true; });
  return 0;
}
