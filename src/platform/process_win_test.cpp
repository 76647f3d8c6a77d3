#include "platform/process_win.h"

#include <gtest/gtest.h>

#include <future>

#include <tlhelp32.h>

#include "platform/handle_win.h"
#include "platform/text_win.h"
#include "test_support/adb_double_fixture_win.h"
#include "test_support/child_start_win.h"
#include "test_support/fresh_folder_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using test::doublePath;
using test::ScopedScript;

// Both streams are written in alternating 64 KiB chunks: a runner that drained one stream
// before the other would leave the double blocked on a full pipe until the deadline.
TEST(Process, MegabytesOnBothStreamsArriveWholeWithoutDeadlock) {
  ScopedScript script("flood 8\nexit 0");
  const auto start = std::chrono::steady_clock::now();
  const Result<ChildOutcome> run = runChild(doublePath(), {}, 30s, {});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.ok()) << run.error().text;
  ASSERT_FALSE(run.value().timedOut);
  std::string out, err;
  for (int i = 0; i < 8 * 16; ++i) {
    out.append(64 * 1024, static_cast<char>('A' + i % 26));
    err.append(64 * 1024, static_cast<char>('a' + i % 26));
  }
  EXPECT_TRUE(run.value().out == out) << "standard output differs, size " << run.value().out.size();
  EXPECT_TRUE(run.value().err == err) << "standard error differs, size " << run.value().err.size();
  EXPECT_LT(took, 20s);
}

TEST(Process, ExitCodeAndOutputsPassThroughAndInputIsEmpty) {
  struct Case {
    const char* steps;
    DWORD exitCode;
    const char* out;
    const char* err;
  } cases[] = {
      {"out a\\r\\nb\\n\nerr  e \nexit 3", 3, "a\r\nb\n", " e "},
      {"read-stdin", 0, "stdin=[]", ""},  // NUL: at its end at once, so no wait for input
      {"exit -1", 0xFFFFFFFF, "", ""},
  };
  for (const Case& c : cases) {
    ScopedScript script(c.steps);
    const Result<ChildOutcome> run = runChild(doublePath(), {}, 20s, {});
    ASSERT_TRUE(run.ok()) << run.error().text;
    EXPECT_FALSE(run.value().timedOut) << c.steps;
    EXPECT_EQ(run.value().exitCode, c.exitCode) << c.steps;
    EXPECT_EQ(run.value().out, c.out) << c.steps;
    EXPECT_EQ(run.value().err, c.err) << c.steps;
  }
}

// Another part of the program may hold an inheritable handle, such as the write end of a pipe
// of its own. A child started meanwhile must not keep that pipe open: its reader would wait for
// the end until the child ends.
TEST(Process, ChildInheritsOnlyItsOwnPipeEnds) {
  test::TempFolder dir;
  const std::filesystem::path pidFile = dir.path() / L"child.pid";
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
  UniqueHandle readEnd(read), writeEnd(write);

  ScopedScript script("pid-file " + narrow(pidFile.wstring()) + "\nsleep 3000");
  auto child = std::async(std::launch::async, [] { return runChild(doublePath(), {}, 20s, {}); });
  ASSERT_FALSE(test::waitForText(pidFile, 10000).empty()) << "the child did not start";

  writeEnd.reset();
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr))
      << "the running child holds the other pipe's write end";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_TRUE(child.get().ok());
}

// A process the child started with its pipes may still write to them after the child has
// ended, so the run lasts until that process has ended too (here well within the limit).
TEST(Process, RunLastsWhileAProcessTheChildStartedHoldsThePipes) {
  test::TempFolder dir;
  const std::filesystem::path helperPid = dir.path() / L"helper.pid";
  ScopedScript script("grandchild-holding 1500 " + narrow(helperPid.wstring()) + "\nout done");
  const ProcessAttributes hidden{CREATE_NO_WINDOW, STARTF_USESHOWWINDOW, SW_HIDE};
  const auto start = std::chrono::steady_clock::now();
  const Result<ChildOutcome> run = runChild(doublePath(), {}, 20s, hidden);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_FALSE(run.value().timedOut);
  EXPECT_EQ(run.value().out, "done");
  EXPECT_GE(took, 1400ms) << "the run ended while the helper still held the pipes";
  const std::string helper = test::readText(helperPid);
  ASSERT_FALSE(helper.empty());
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(helper))));
  EXPECT_TRUE(!process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0);
}

bool processIsGone(DWORD pid, DWORD waitMs) {
  UniqueHandle p(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return !p || WaitForSingleObject(p.get(), waitMs) == WAIT_OBJECT_0;
}

// The console hosts (conhost.exe) that `parent` started. Wine starts one for each hidden console
// child; for a child ended before it ever ran, that host stays, holding the Unix descriptors it
// inherited, the test runner's output pipe among them, so the runner would wait for the end of
// that output for ever (seen). Windows ends a console's host with its last process.
void endConsoleHostsOf(DWORD parent) {
  const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!snapshot || !Process32FirstW(snapshot.get(), &entry)) return;
  do {
    if (entry.th32ParentProcessID != parent || _wcsicmp(entry.szExeFile, L"conhost.exe") != 0)
      continue;
    if (UniqueHandle host{OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)})
      TerminateProcess(host.get(), 1);
  } while (Process32NextW(snapshot.get(), &entry));
}

// The program ends at once when its window is closed, also between the start of a suspended
// child and its first run (a window closed during a Connect). The child must not be left
// suspended for ever (it would never run nor end, and hold adb.exe open until a reboot); a
// daemon that a running child started (adb's server) outlives the program, as later commands
// reuse it. ending_parent.exe, beside this program, runs the double and ends as told. It ends
// once the child is in its group: Windows 10 starts the child in its group, so not even the
// moment before the assignment leaves it outside, but Wine 8 ignores that start attribute
// (measured: a program that ended before the assignment left its child suspended), so that
// moment cannot be shown here.
TEST(Process, AProgramThatEndsLeavesNoSuspendedChildButItsDaemonLives) {
  const std::wstring parent = (test::testProgramFolder() / L"ending_parent.exe").wstring();
  struct Case {
    const wchar_t* how;
    bool daemon;  // the double starts a copy of itself that sleeps, with no standard handles
  };
  for (const Case c : {Case{L"before-run", false}, Case{L"after-run", true}}) {
    SCOPED_TRACE(narrow(c.how));
    test::TempFolder dir;
    const std::filesystem::path pidFile = dir.path() / L"left.pid";
    ScopedScript script(c.daemon ? "grandchild 30000 " + narrow(pidFile.wstring()) + "\nout ok"
                                 : "out never shown");
    std::wstring cmd = L"\"" + parent + L"\" " + c.how + L" \"" + pidFile.wstring() + L"\"";
    const UniqueHandle process = test::startChild(parent, cmd);
    ASSERT_TRUE(process);
    ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    const std::string left = test::readText(pidFile);
    ASSERT_FALSE(left.empty()) << "no process id was written";
    const DWORD pid = static_cast<DWORD>(std::stoul(left));
    if (c.daemon) {
      EXPECT_FALSE(processIsGone(pid, 0)) << "the daemon ended with the program";
    } else {
      EXPECT_TRUE(processIsGone(pid, 5000)) << "the child was left suspended";
    }
    // Whatever the outcome, nothing of this test stays behind.
    if (UniqueHandle p{OpenProcess(PROCESS_TERMINATE, FALSE, pid)}) TerminateProcess(p.get(), 1);
    endConsoleHostsOf(GetProcessId(process.get()));
  }
}

// A file that is no program: the system's text names it, and shows no placeholder ("Bad EXE
// format for %1." under Wine, "%1 is not a valid Win32 application." on Windows).
TEST(Process, StartOfAFileThatIsNoProgramNamesItReadably) {
  test::TempFolder dir;
  const std::string adb = narrow((dir.path() / L"adb.exe").wstring());
  ASSERT_TRUE(test::writeWholeFile(adb, "this is not a program\r\n"));
  const Result<ChildOutcome> run = runChild(adb, {"devices"}, 5s, {});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().text.find('%'), std::string::npos) << run.error().text;
  EXPECT_NE(run.error().text.find(adb), std::string::npos) << run.error().text;
}

TEST(Process, StartFailureGivesTheSystemText) {
  test::TempFolder dir;
  const std::string missing = narrow((dir.path() / L"no such.exe").wstring());
  const Result<ChildOutcome> run = runChild(missing, {}, 5s, {});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().text, systemErrorText(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace ta
