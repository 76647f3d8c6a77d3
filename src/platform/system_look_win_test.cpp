// The real look under Wine: device nodes the tests write into this prefix's device tree, and
// copies of the adb double named adb.exe left running.
//
// Also not shown by Wine: which process listens on a port. Its TCP table lists the listening
// socket with owner 0 (the socket is wineserver's), so the port holder is never known here and
// the test of it is skipped; on Windows the table names the owning process. Wine does check a
// process object's security descriptor when it is opened, as Windows does, so an adb that
// cannot be opened is shown.
//
// What Wine cannot show: it answers CM_Get_DevNode_Status with status 0 and problem 0 for every
// node, so no node is ever started and every interface of adb's kind reads "no working driver",
// even one with a driver key. On Windows a node with a working driver is DN_DRIVER_LOADED |
// DN_STARTED (the look says it works) and one without a driver has DN_HAS_PROBLEM with problem
// 28; those shapes are in the portable table (not_found_causes_test.cpp). On Windows only the
// system writes under Enum, so these nodes can be made only under Wine.
#include "platform/system_look_win.h"

#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2ipdef.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <optional>

#include "platform/handle_win.h"
#include "platform/text.h"
#include "platform/text_win.h"
#include "test_support/adb_double_fixture_win.h"
#include "test_support/system_look_fixture_win.h"

namespace ta {
namespace {

using test::adbKindIDs;
using test::TestDeviceNode;

bool has(const std::vector<DebugInterface>& found, const DebugInterface& wanted) {
  return std::find(found.begin(), found.end(), wanted) != found.end();
}

TEST(SystemLook, ListsThePresentUSBInterfacesOfADBsKindInTheDeviceTree) {
  if (const auto why = test::whyNoTestDeviceNodes()) GTEST_SKIP() << *why;
  const DebugInterface composite{"2207", "0006", kADBProtocol, false};
  const DebugInterface lowerCase{"0E8D", "201C", kADBProtocol, false};
  const DebugInterface bootLoader{"18D1", "4EE0", kBootLoaderProtocol, false};
  {
    const TestDeviceNode adb(
        L"VID_2207&PID_0006&MI_01", L"7&2f1e6b3a&0&0001",
        {L"USB\\VID_2207&PID_0006&REV_0310&MI_01", L"USB\\VID_2207&PID_0006&MI_01"},
        adbKindIDs(L"01"));
    const TestDeviceNode mtp(L"VID_2207&PID_0006&MI_00", L"7&2f1e6b3a&0&0000",
                             {L"USB\\VID_2207&PID_0006&MI_00"},
                             {L"USB\\Class_06&SubClass_01&Prot_01", L"USB\\Class_06"});
    // With a driver key: under Wine it still reads as not working (never started).
    const TestDeviceNode withDriver(L"vid_0e8d&pid_201c&mi_01", L"6&1&0&0001",
                                    {L"usb\\vid_0e8d&pid_201c&mi_01"}, adbKindIDs(L"01"),
                                    L"{88bae032-5a81-49f0-bc3d-a4ff138216d6}\\0007");
    const TestDeviceNode fastboot(L"VID_18D1&PID_4EE0", L"0123456789ABCDEF",
                                  {L"USB\\VID_18D1&PID_4EE0&REV_0100", L"USB\\VID_18D1&PID_4EE0"},
                                  adbKindIDs(L"03"));
    for (const TestDeviceNode* n : {&adb, &mtp, &withDriver, &fastboot}) ASSERT_TRUE(n->written());

    const std::vector<DebugInterface> found = lookAtSystem("").interfaces;
    EXPECT_EQ(found.size(), 3u);
    EXPECT_TRUE(has(found, composite));
    EXPECT_TRUE(has(found, lowerCase));
    EXPECT_TRUE(has(found, bootLoader));
  }
  // Removed: the tree no longer lists them (Wine's own nodes are of other kinds).
  EXPECT_TRUE(lookAtSystem("").interfaces.empty());
}

std::wstring longPathOf(const std::filesystem::path& p) {
  wchar_t buf[32768];
  const DWORD n = GetLongPathNameW(p.c_str(), buf, 32768);
  return n > 0 && n < 32768 ? std::wstring(buf, n) : p.wstring();
}
std::wstring shortPathOf(const std::filesystem::path& p) {
  wchar_t buf[32768];
  const DWORD n = GetShortPathNameW(p.c_str(), buf, 32768);
  return n > 0 && n < 32768 ? std::wstring(buf, n) : p.wstring();
}

// The look's entry for the process `pid`, if it lists one.
std::optional<ADBProcess> listed(const SystemLook& look, DWORD pid) {
  for (const ADBProcess& p : look.adbProcesses)
    if (p.pid == pid) return p;
  return std::nullopt;
}

// The adb double copied to `folder` as `name`.
std::filesystem::path placeDouble(const std::filesystem::path& folder,
                                  const std::wstring& name = L"adb.exe") {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::copy_file(widen(test::doublePath()), folder / name,
                             std::filesystem::copy_options::overwrite_existing, ec);
  return folder / name;
}

// A running adb.exe is named by its full path in its long form. The program's own adb is known
// by its file, however either path is spelled: 8.3 short names, letter case, another drive
// letter for the same folder (a subst drive; under Wine, drive Z:). A byte-for-byte copy of it
// elsewhere is another file.
TEST(SystemLook, KnowsTheProgramsOwnADBByItsFileHoweverThePathIsSpelled) {
  test::TempFolder folder(L"look");
  const std::filesystem::path dir = folder.path() / L"Phone Suite Tools";
  const std::filesystem::path adb = placeDouble(dir);
  const std::filesystem::path copy = placeDouble(folder.path() / L"copy");
  const std::wstring longForm = longPathOf(adb), shortForm = shortPathOf(adb);
  EXPECT_NE(shortForm, longForm) << "no 8.3 names here: the short form is not tried";
  const test::DriveAlias alias(dir);
  ASSERT_FALSE(alias.path().empty()) << "no other name for the folder";
  const std::wstring aliased = (alias.path() / L"adb.exe").wstring();
  ASSERT_NE(GetFileAttributesW(aliased.c_str()), INVALID_FILE_ATTRIBUTES) << narrow(aliased);

  const test::ScopedScript sleeps("sleep 60000");
  for (const std::wstring& startedAs : {longForm, aliased}) {
    SCOPED_TRACE(narrow(startedAs));
    test::RunningInBackground running(startedAs, L"");
    ASSERT_TRUE(running.running());
    std::wstring upper = longForm;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    for (const std::wstring& own : {longForm, shortForm, aliased, upper}) {
      const std::optional<ADBProcess> p = listed(lookAtSystem(narrow(own)), running.pid());
      ASSERT_TRUE(p) << narrow(own);
      EXPECT_TRUE(p->ownADBFile) << narrow(own);
      EXPECT_EQ(p->name, "adb.exe");
      EXPECT_TRUE(equalFoldASCII(p->path, narrow(longPathOf(startedAs)))) << p->path;
    }
    const std::optional<ADBProcess> other =
        listed(lookAtSystem(narrow(copy.wstring())), running.pid());
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->ownADBFile);
    EXPECT_FALSE(listed(lookAtSystem(""), running.pid())->ownADBFile);
  }
  const SystemLook after = lookAtSystem("");
  EXPECT_TRUE(
      std::none_of(after.adbProcesses.begin(), after.adbProcesses.end(),
                   [&](const ADBProcess& p) { return equalFoldASCII(p.path, narrow(longForm)); }))
      << "ended: no longer listed";
}

// The process the system's table names as listening on 127.0.0.1:`port`, if any listens.
std::optional<DWORD> listenerOf(uint16_t port) {
  std::vector<unsigned char> buf(64 * 1024);
  DWORD size = static_cast<DWORD>(buf.size());
  if (GetExtendedTcpTable(buf.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) !=
      NO_ERROR)
    return std::nullopt;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i)
    if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port)
      return table->table[i].dwOwningPid;
  return std::nullopt;
}

// The process that listens on adb's port (here ANDROID_ADB_SERVER_PORT's, as the program's adb
// inherits it) is marked, whatever its name: a phone suite's renamed adb holding the port is
// listed beside the adb.exe programs; a program of another name that holds no port is not.
TEST(SystemLook, MarksTheProcessOnADBsPortWhateverItsName) {
  test::TempFolder folder(L"look");
  const std::filesystem::path renamed = placeDouble(folder.path(), L"tadb.exe");
  const std::filesystem::path adb = placeDouble(folder.path());
  const test::ScopedEnv port(L"ANDROID_ADB_SERVER_PORT", L"15137");
  std::optional<test::ScopedScript> script;
  script.emplace("listen 15137\nsleep 60000");
  test::RunningInBackground holder(renamed.wstring(), L"");
  script.emplace("sleep 60000");
  test::RunningInBackground idleRenamed(placeDouble(folder.path(), L"other.exe").wstring(), L"");
  test::RunningInBackground client(adb.wstring(), L"");
  ASSERT_TRUE(holder.running() && idleRenamed.running() && client.running());

  // The port is taken a moment after the start.
  std::optional<DWORD> owner;
  for (int i = 0; i < 100 && !(owner = listenerOf(15137)); ++i) Sleep(20);
  ASSERT_TRUE(owner) << "the system's table shows no listener on the port";
  if (*owner == 0)
    GTEST_SKIP() << "the system does not say which process listens (Wine: the socket is "
                    "wineserver's, the table's owner is 0)";
  EXPECT_EQ(*owner, holder.pid());
  const SystemLook look = lookAtSystem("", PortHolders::AnyProgram);
  const std::optional<ADBProcess> held = listed(look, holder.pid());
  ASSERT_TRUE(held) << "the port's holder is not listed";
  EXPECT_TRUE(held->holdsADBPort);
  EXPECT_EQ(held->name, "tadb.exe");
  EXPECT_TRUE(equalFoldASCII(held->path, narrow(longPathOf(renamed)))) << held->path;
  ASSERT_TRUE(listed(look, client.pid()));
  EXPECT_FALSE(listed(look, client.pid())->holdsADBPort);
  EXPECT_FALSE(listed(look, idleRenamed.pid()));
  {
    // On adb's own port 5037 (ANDROID_ADB_SERVER_PORT unset) that holder holds nothing.
    const test::ScopedEnv unset(L"ANDROID_ADB_SERVER_PORT", L"");
    SetEnvironmentVariableW(L"ANDROID_ADB_SERVER_PORT", nullptr);
    EXPECT_FALSE(listed(lookAtSystem("", PortHolders::AnyProgram), holder.pid()));
  }
}

uint64_t nowAsFileTime() {
  FILETIME t{};
  GetSystemTimePreciseAsFileTime(&t);
  return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

// A process list's ID is taken for the listed process only while the running image has the
// listed name and was created before the list: an ID that ended and went to another program
// between the list and the look is left out.
TEST(SystemLook, AListedProcessIDThatWentToAnotherProgramIsLeftOut) {
  test::TempFolder folder(L"look");
  const uint64_t beforeStart = nowAsFileTime();
  Sleep(20);
  const test::ScopedScript sleeps("sleep 60000");
  test::RunningInBackground running(placeDouble(folder.path()).wstring(), L"");
  ASSERT_TRUE(running.running());
  const uint64_t afterStart = nowAsFileTime();

  const std::optional<ADBProcess> same =
      lookAtListedProcess({running.pid(), L"adb.exe", afterStart});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->pid, running.pid());
  EXPECT_EQ(same->name, "adb.exe");
  EXPECT_FALSE(same->path.empty());
  // The list named another program under this ID, or was taken before this process began.
  EXPECT_FALSE(lookAtListedProcess({running.pid(), L"notepad.exe", afterStart}));
  EXPECT_FALSE(lookAtListedProcess({running.pid(), L"adb.exe", beforeStart}));
  const DWORD pid = running.pid();
  running.stop();
  EXPECT_FALSE(lookAtListedProcess({pid, L"adb.exe", nowAsFileTime()}));  // ended
}

// A process that cannot be opened (another user's, or a service's) keeps the list's name and its
// process ID, and no path. On Windows a process whose object lets
// only SYSTEM in cannot be opened by its own user; Wine does not check a process object's
// security descriptor when it is opened, so there the test cannot show it and is skipped.
TEST(SystemLook, AnADBThatCannotBeOpenedIsListedByItsNameAndProcessID) {
  test::TempFolder folder(L"look");
  const test::ScopedScript sleeps("sleep 60000");
  test::RunningInBackground locked(placeDouble(folder.path()).wstring(), L"", L"D:(A;;GA;;;SY)");
  ASSERT_TRUE(locked.running());
  const UniqueHandle probe(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, locked.pid()));
  if (probe) GTEST_SKIP() << "this system opens the process all the same (Wine)";
  const std::optional<ADBProcess> p = listed(lookAtSystem(""), locked.pid());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "adb.exe");
  EXPECT_EQ(p->path, "");
  EXPECT_FALSE(p->ownADBFile);
}

}  // namespace
}  // namespace ta
