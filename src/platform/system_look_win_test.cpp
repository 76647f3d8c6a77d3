// The real look under Wine: device nodes the tests write into this prefix's device tree, and
// copies of the adb double named adb.exe left running.
//
// What Wine cannot show: it answers CM_Get_DevNode_Status with status 0 and problem 0 for every
// node, so no node is ever started and every interface of adb's kind reads "no working driver",
// even one with a driver key. On Windows a node with a working driver is DN_DRIVER_LOADED |
// DN_STARTED (the look says it works) and one without a driver has DN_HAS_PROBLEM with problem
// 28; those shapes are in the portable table (not_found_causes_test.cpp). On Windows only the
// system writes under Enum, so these nodes can be made only under Wine.
#include "platform/system_look_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

bool listsPath(const SystemLook& look, const std::wstring& path) {
  return std::any_of(look.adbProcesses.begin(), look.adbProcesses.end(),
                     [&](const std::string& p) { return equalFoldASCII(p, narrow(path)); });
}

// A running adb.exe is named by its full path; the program's own, given in 8.3 short form (as a
// temporary directory can be spelled), comes back in the form the process list uses.
TEST(SystemLook, NamesRunningADBProgramsByTheirFullPathInTheFormOfTheOwnPath) {
  test::TempFolder folder(L"look");
  const std::filesystem::path dir = folder.path() / L"Phone Suite Tools";
  const std::filesystem::path adb = dir / L"adb.exe";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ASSERT_TRUE(std::filesystem::copy_file(widen(test::doublePath()), adb, ec)) << ec.message();
  const std::wstring longForm = longPathOf(adb), shortForm = shortPathOf(adb);
  EXPECT_NE(shortForm, longForm) << "no 8.3 names here: the own path's form is not tried";

  EXPECT_FALSE(listsPath(lookAtSystem(""), longForm));
  {
    const test::ScopedScript sleeps("sleep 60000");
    test::RunningInBackground running(adb.wstring(), L"");
    ASSERT_TRUE(running.running());

    const SystemLook look = lookAtSystem(narrow(shortForm));
    EXPECT_TRUE(listsPath(look, longForm)) << narrow(longForm);
    EXPECT_TRUE(equalFoldASCII(look.ownADB, narrow(longForm))) << look.ownADB;
  }
  EXPECT_FALSE(listsPath(lookAtSystem(""), longForm));  // ended: no longer listed
}

}  // namespace
}  // namespace ta
