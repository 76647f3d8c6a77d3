// A program of its own: ensureADB decides once per process where adb is, and this test makes
// that the adb double in the private folder of a fresh temporary directory.
#include <gtest/gtest.h>

#include "adb/adb_runner_win.h"
#include "adb/provisioning_win.h"
#include "platform/text_win.h"
#include "test_support/adb_double_fixture_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;

TEST(RunADB, RunsTheADBThatTheSetUpFound) {
  test::TempFolder temp(L"user name with blanks");
  const std::filesystem::path adb = temp.path() / widen(kADBFolderName) / L"adb.exe";
  std::error_code ec;
  std::filesystem::create_directories(adb.parent_path(), ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(CopyFileW(widen(test::doublePath()).c_str(), adb.c_str(), TRUE));
  for (const wchar_t* dll : {L"AdbWinApi.dll", L"AdbWinUsbApi.dll"})  // the set's libraries
    ASSERT_TRUE(
        CopyFileW(widen(test::doublePath()).c_str(), (adb.parent_path() / dll).c_str(), TRUE));
  test::ScopedEnv tmp(L"TMP", temp.path().wstring());
  test::ScopedEnv tempVar(L"TEMP", temp.path().wstring());
  test::ScopedScript script("adb");
  test::ScopedEnv devices(L"ADB_DOUBLE_DEVICES", L"R58N12\tdevice");

  const Result<std::string> list = runADB(10s, {"devices"});
  ASSERT_TRUE(list.ok()) << list.error().text;
  EXPECT_EQ(list.value(), "List of devices attached\nR58N12\tdevice");
  EXPECT_EQ(ensureADB().value(), narrow(adb.wstring()));
  const Result<std::string> missing = runADB(10s, {"-s", "X1", "shell", "true"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "error: device 'X1' not found");
}

}  // namespace
}  // namespace ta
