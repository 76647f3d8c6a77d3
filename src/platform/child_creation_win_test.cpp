#include "platform/child_creation_win.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/handle_win.h"
#include "platform/text_win.h"
#include "test_support/adb_double_fixture_win.h"
#include "test_support/fresh_folder_win.h"

namespace ta {
namespace {

using test::doublePath;
using test::ScopedScript;

// NUL, inheritable, as the child's three standard handles.
UniqueFile inheritableNul() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return UniqueFile(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                nullptr));
}

ChildCreation creationOf(const std::wstring& program, HANDLE nul, HANDLE group) {
  return {.program = program,
          .commandLine = L"\"" + program + L"\"",
          .creationFlags = CREATE_NO_WINDOW,
          .input = nul,
          .output = nul,
          .error = nul,
          .group = group};
}

// Whether this system refuses a start that asks for `group`: CreateProcessW of the double with
// nothing but the group in its attribute list.
bool systemRefusesStartIn(HANDLE group, DWORD& error) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &group, sizeof group, nullptr,
                            nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.lpAttributeList = list;
  PROCESS_INFORMATION pi{};
  const std::wstring program = widen(doublePath());
  std::wstring line = L"\"" + program + L"\"";
  const BOOL started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                     CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                     nullptr, &si.StartupInfo, &pi);
  error = started ? 0 : GetLastError();
  DeleteProcThreadAttributeList(list);
  if (started) {
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  return !started;
}

DWORD runToItsEnd(CreatedChild& child) {
  EXPECT_NE(ResumeThread(child.thread.get()), static_cast<DWORD>(-1));
  EXPECT_EQ(WaitForSingleObject(child.process.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(child.process.get(), &code);
  return code;
}

// A start in a group that the system refuses fails CreateProcessW itself; the child is then
// created once more outside the group, and runs. What Wine cannot show: a real group the system
// refuses (a Job object that a security product manages, a nesting the system does not allow),
// so an event handle stands in for the group: Wine 8 fails that start with ERROR_INVALID_HANDLE
// (measured), and so does Windows, where the handle is no Job object. The premise is checked
// first; without the second creation the case fails on either system.
TEST(ChildCreation, AStartRefusedInItsGroupIsMadeOnceMoreOutsideIt) {
  ScopedScript script("exit 7");
  const UniqueHandle notAGroup(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(notAGroup);
  DWORD refusal = 0;
  ASSERT_TRUE(systemRefusesStartIn(notAGroup.get(), refusal))
      << "this system starts a child with an event as its group: the case shows nothing here";
  SCOPED_TRACE("the system's refusal: " + systemErrorText(refusal));

  const UniqueFile nul = inheritableNul();
  Result<CreatedChild> child =
      createSuspendedChild(creationOf(widen(doublePath()), nul.get(), notAGroup.get()));
  ASSERT_TRUE(child.ok()) << child.error().text;
  EXPECT_EQ(runToItsEnd(child.value()), 7u);
}

// The group the system takes: the child is in it before its first run (Windows 10 1607 and
// later, and Wine 8, measured). Without a group, it is in none of ours.
TEST(ChildCreation, AGroupTheSystemTakesHoldsTheChildFromItsCreation) {
  ScopedScript script("exit 3");
  const UniqueHandle group(CreateJobObjectW(nullptr, nullptr));
  ASSERT_TRUE(group);
  const UniqueFile nul = inheritableNul();
  for (const bool inGroup : {true, false}) {
    SCOPED_TRACE(inGroup ? "in the group" : "without a group");
    Result<CreatedChild> child = createSuspendedChild(
        creationOf(widen(doublePath()), nul.get(), inGroup ? group.get() : nullptr));
    ASSERT_TRUE(child.ok()) << child.error().text;
    BOOL in = FALSE;
    ASSERT_TRUE(IsProcessInJob(child.value().process.get(), group.get(), &in));
    EXPECT_EQ(in != FALSE, inGroup);
    EXPECT_EQ(runToItsEnd(child.value()), 3u);
  }
}

// The answer is the last creation's error: a program that is not there, started in a group the
// system refuses, is told as not found, not as the group's refusal; with a group the system
// takes, the same.
TEST(ChildCreation, AFailedStartIsToldByItsLastCreation) {
  test::TempFolder dir;
  const std::wstring missing = (dir.path() / L"adb.exe").wstring();
  const UniqueHandle notAGroup(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const UniqueHandle group(CreateJobObjectW(nullptr, nullptr));
  const UniqueFile nul = inheritableNul();
  for (const HANDLE g : {notAGroup.get(), group.get(), HANDLE{nullptr}}) {
    const Result<CreatedChild> child = createSuspendedChild(creationOf(missing, nul.get(), g));
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error().fault, Fault::ProgramNotStarted);
    EXPECT_EQ(child.error().code, ERROR_FILE_NOT_FOUND) << child.error().text;
    EXPECT_EQ(child.error().subject, narrow(missing));
  }
}

}  // namespace
}  // namespace ta
