// Endurance: TirvaActivatorSim.exe runs many Connect → Install → Remove cycles in a row against
// the simulated head unit, driven from outside. Every cycle must succeed, no temporary file may
// stay behind, and the program's handles, threads and memory must stay flat: a baseline taken
// after a few warm-up cycles is compared with the figures after the last cycle.
//
//   ta_e2e_endurance <TirvaActivatorSim.exe> <sim_adb.exe> [--cycles=N]   (N defaults to 100)
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journey_win.h"
#include "platform/text_win.h"
#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;

int gCycles = 100;
constexpr int kWarmUpCycles = 5;

// ---- What the program holds, read from outside ----

// The system's handle table, one entry per handle of every process
// (SystemExtendedHandleInformation). Wine fills it from its server, handle by handle.
struct HandleEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG attributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);
using QuerySystemInformation = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

std::optional<size_t> handlesInSystemTable(DWORD pid) {
  const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return std::nullopt;
  std::vector<ULONG_PTR> buf(64 * 1024);  // ULONG_PTR keeps the entries aligned
  ULONG needed = 0;
  LONG status;
  while ((status = query(kSystemExtendedHandleInformation, buf.data(),
                         static_cast<ULONG>(buf.size() * sizeof(ULONG_PTR)), &needed)) ==
         kInfoLengthMismatch)
    buf.resize(std::max<size_t>(buf.size() * 2, needed / sizeof(ULONG_PTR) + 1024));
  if (status != 0) return std::nullopt;
  const auto* table = reinterpret_cast<const HandleTable*>(buf.data());
  size_t n = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i)
    if (table->entries[i].processId == pid) ++n;
  return n;
}

size_t threadsOf(DWORD pid) {
  UniqueHandle snap{CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)};
  if (snap.get() == INVALID_HANDLE_VALUE) {
    snap.release();
    return 0;
  }
  THREADENTRY32 e{};
  e.dwSize = sizeof e;
  size_t n = 0;
  for (BOOL more = Thread32First(snap.get(), &e); more; more = Thread32Next(snap.get(), &e))
    if (e.th32OwnerProcessID == pid) ++n;
  return n;
}

struct Usage {
  size_t handles = 0;
  size_t threads = 0;
  size_t privateBytes = 0;  // PrivateUsage, or PagefileUsage where PrivateUsage reads 0
  size_t workingSet = 0;
  size_t logChars = 0;  // characters in the log control
};

// Which figures are real on this system, decided once from the first reading. Under Wine 8
// GetProcessHandleCount reports success with 0 handles and PrivateUsage is always 0; what Wine
// does fill is the system handle table, PagefileUsage (the process's anonymous resident memory
// and swap, from /proc) and WorkingSetSize (its resident set).
struct Sources {
  bool handleCountWorks = false;
  bool privateUsageWorks = false;
};

class Probe {
 public:
  explicit Probe(DWORD pid)
      : pid_(pid), process_(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)) {}

  bool open() const { return static_cast<bool>(process_); }

  // Reads every figure; a figure that cannot be read is a failure, never a zero.
  std::optional<Usage> read(size_t logChars) {
    DWORD count = 0;
    PROCESS_MEMORY_COUNTERS_EX m{};
    m.cb = sizeof m;
    if (!GetProcessHandleCount(process_.get(), &count) ||
        !GetProcessMemoryInfo(process_.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m),
                              sizeof m))
      return std::nullopt;
    if (!sources_) sources_ = Sources{count > 0, m.PrivateUsage > 0};

    Usage u;
    u.logChars = logChars;
    if (sources_->handleCountWorks) {
      u.handles = count;
    } else {
      const std::optional<size_t> n = handlesInSystemTable(pid_);
      if (!n) return std::nullopt;
      u.handles = *n;
    }
    u.threads = threadsOf(pid_);
    u.privateBytes = sources_->privateUsageWorks ? m.PrivateUsage : m.PagefileUsage;
    u.workingSet = m.WorkingSetSize;
    if (u.handles == 0 || u.threads == 0 || u.privateBytes == 0 || u.workingSet == 0)
      return std::nullopt;
    return u;
  }

  std::string describeSources() const {
    if (!sources_) return "nothing read yet";
    return std::string("handles from ") +
           (sources_->handleCountWorks
                ? "GetProcessHandleCount"
                : "the system handle table (GetProcessHandleCount reads 0)") +
           ", private memory from " +
           (sources_->privateUsageWorks ? "PrivateUsage" : "PagefileUsage (PrivateUsage reads 0)");
  }

 private:
  DWORD pid_;
  UniqueHandle process_;
  std::optional<Sources> sources_;
};

// ---- The bounds ----

// Measured under Wine over 95 cycles after the warm-up: handles +0 or +1 (one handle created
// once, between cycles 10 and 20), threads +0. A handle or a thread per cycle (+95) is a leak;
// the allowance covers a task that is still ending when the figures are read.
constexpr long long kHandleSlack = 10;
constexpr long long kThreadSlack = 2;
// The log legitimately grows, about 710 characters a cycle: the log control holds each character
// as UTF-16 with its per-line layout data (Wine's EDIT control, measured alone with the same
// appends: about 3 bytes a character once past its first use), the log book keeps every line as
// an entry with its rendering function in a vector that grows by doubling, and reading the log
// from outside makes the program copy the whole text for each reply. The program as a whole
// grew by 0.93 to 1.50 MB over 95 cycles (14 to 23 bytes per log character, private and working
// set alike), in steps as the heap grows. So the memory allowed is 24 bytes per character the
// log gained plus a fixed 1.5 MB, about 3 MB: twice the most that was measured, and a leak of
// 32 KiB a cycle (3 MB) overruns it, as would a component (3 MB) or a 64 KiB read buffer kept
// once per cycle.
constexpr long long kBytesPerLogChar = 24;
constexpr long long kMemorySlack = 3 * 512 * 1024;

long long memoryAllowance(const Usage& base, const Usage& last) {
  return kMemorySlack + kBytesPerLogChar * static_cast<long long>(last.logChars - base.logChars);
}

long long grew(size_t from, size_t to) {
  return static_cast<long long>(to) - static_cast<long long>(from);
}

// ---- The journey ----

const Lines kConnectLines = {L"Searching for devices...", L"Device: R58N12ABCDE",
                             L"Android ID: " + kShownID};
const Lines kFirstConnectLines = {L"Searching for devices...",
                                  L"First launch: downloading components, please wait...",
                                  L"Device: R58N12ABCDE", L"Android ID: " + kShownID};

std::string megabytes(long long bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return buf;
}

class Endurance : public Journey {
 protected:
  DWORD programId() {
    DWORD pid = 0;
    GetWindowThreadProcessId(control(kConnectId), &pid);
    return pid;
  }

  // Clicks and waits for the end as Journey::clickAndWait does, but watches the log's length
  // rather than reading the whole log on every poll (it holds thousands of lines by the end);
  // then checks the lines the click added. Returns false after a failure.
  bool runButton(int controlID, const Lines& expected, std::chrono::seconds limit) {
    const size_t before = logLength();
    click(controlID);
    if (HasFatalFailure()) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!(logLength() > before && isEnabled(kConnectId))) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "button " << controlID << ": no end within " << limit.count() << " s";
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    const Lines got = withoutProgressLines(logAfter(before));
    EXPECT_EQ(got, expected) << "button " << controlID << show(got);
    return got == expected;
  }

  bool noTemporaryFilesLeft(const char* when) {
    const auto apks = filesMatching(L"act_", L".apk");
    const auto zips = filesMatching(L"adbtools_", L".zip");
    EXPECT_TRUE(apks.empty()) << apks.size() << " act_*.apk left " << when;
    EXPECT_TRUE(zips.empty()) << zips.size() << " adbtools_*.zip left " << when;
    return apks.empty() && zips.empty();
  }

  // One Connect → Install → Remove; false as soon as anything in it went wrong.
  bool cycle(int n) {
    if (!runButton(kConnectId, n == 1 ? kFirstConnectLines : kConnectLines, 30s)) return false;
    if (textOf(kStatusTextId) != L"Connected: R58N12ABCDE") {
      ADD_FAILURE() << "status after Connect: " << narrow(textOf(kStatusTextId));
      return false;
    }
    if (!noTemporaryFilesLeft("after Connect")) return false;

    if (!runButton(kInstallId, kSimInstallLines, 60s)) return false;
    const UnitState installed = unitState();
    EXPECT_EQ(installed.packages, kSimPackages) << "after Install";
    EXPECT_EQ(installed.settings.value("global/tirva_hidden_features", ""), "1");
    if (installed.packages != kSimPackages || !noTemporaryFilesLeft("after Install")) return false;

    if (!runButton(kRemoveId, kSimRemoveLines, 60s)) return false;
    const UnitState removed = unitState();
    EXPECT_TRUE(removed.packages.empty()) << "after Remove";
    EXPECT_EQ(removed.settings.value("global/tirva_hidden_features", ""), "0");
    return removed.packages.empty() && noTemporaryFilesLeft("after Remove");
  }

  // The figures once the tasks of the last click have ended: the last line reaches the log just
  // before the task's thread returns, so the reading waits until two readings 100 ms apart
  // agree on handles and threads (or 3 s have passed).
  std::optional<Usage> settledUsage(Probe& probe) {
    std::optional<Usage> last = probe.read(logLength());
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (last && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      std::optional<Usage> now = probe.read(logLength());
      if (!now) return now;
      const bool steady = now->handles == last->handles && now->threads == last->threads;
      last = now;
      if (steady) break;
    }
    return last;
  }
};

void printRow(int n, long long ms, const Usage& u) {
  std::printf(
      "[ cycle    ] %3d  %6lld ms  handles %4zu  threads %3zu  private %10zu  "
      "working set %10zu  log chars %7zu\n",
      n, ms, u.handles, u.threads, u.privateBytes, u.workingSet, u.logChars);
  std::fflush(stdout);
}

TEST_F(Endurance, ManyConnectInstallRemoveCyclesLeaveNoFilesAndKeepResourcesFlat) {
  ASSERT_GT(gCycles, kWarmUpCycles)
      << "the baseline is taken after " << kWarmUpCycles << " warm-up cycles";
  writeUnitConfig("devices=one\n");  // no adb yet: the first Connect provisions it
  ASSERT_NO_FATAL_FAILURE(startProgram());
  Probe probe(programId());
  ASSERT_TRUE(probe.open()) << "cannot open the program's process";

  std::optional<Usage> base, last;
  std::vector<long long> cycleMs;
  for (int n = 1; n <= gCycles; ++n) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(cycle(n)) << "cycle " << n << " failed";
    cycleMs.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count());
    last = settledUsage(probe);
    ASSERT_TRUE(last) << "cannot read the program's figures after cycle " << n;
    if (n == kWarmUpCycles) base = last;
    if (n <= kWarmUpCycles + 1 || n % 10 == 0 || n == gCycles) printRow(n, cycleMs.back(), *last);
  }
  EXPECT_TRUE(adbProcessesFromTemp().empty()) << "adb processes still running";

  const std::vector<long long> measured(cycleMs.begin() + kWarmUpCycles, cycleMs.end());
  long long total = 0;
  for (long long ms : measured) total += ms;
  std::printf("[ measure  ] %s\n", probe.describeSources().c_str());
  std::printf("[ measure  ] cycles %d; after warm-up: mean %lld ms, slowest %lld ms per cycle\n",
              gCycles, total / static_cast<long long>(measured.size()),
              *std::max_element(measured.begin(), measured.end()));

  const int counted = gCycles - kWarmUpCycles;
  const long long handleGrowth = grew(base->handles, last->handles);
  const long long threadGrowth = grew(base->threads, last->threads);
  const long long privateGrowth = grew(base->privateBytes, last->privateBytes);
  const long long workingSetGrowth = grew(base->workingSet, last->workingSet);
  const long long logGrowth = grew(base->logChars, last->logChars);
  const long long allowance = memoryAllowance(*base, *last);
  std::printf(
      "[ measure  ] over %d cycles: handles %+lld, threads %+lld, private %s, "
      "working set %s, log +%lld chars; memory allowed %s\n",
      counted, handleGrowth, threadGrowth, megabytes(privateGrowth).c_str(),
      megabytes(workingSetGrowth).c_str(), logGrowth, megabytes(allowance).c_str());

  EXPECT_LE(handleGrowth, kHandleSlack) << "handles leak";
  EXPECT_LE(threadGrowth, kThreadSlack) << "threads leak";
  EXPECT_LE(privateGrowth, allowance) << "private memory grows beyond the log's share";
  EXPECT_LE(workingSetGrowth, allowance) << "working set grows beyond the log's share";
  EXPECT_TRUE(filesMatching(L"act_", L".apk").empty());
  EXPECT_TRUE(filesMatching(L"adbtools_", L".zip").empty());
}

}  // namespace
}  // namespace ta::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::vector<char*> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--cycles=")) {
      ta::e2e::gCycles = std::atoi(arg.c_str() + 9);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (rest.size() != 2 || ta::e2e::gCycles <= 0) {
    std::fprintf(stderr,
                 "usage: ta_e2e_endurance <TirvaActivatorSim.exe> <sim_adb.exe> [--cycles=N]\n");
    return 2;
  }
  ta::e2e::setUpFromCommandLine(rest[0], rest[1]);
  return RUN_ALL_TESTS();
}
