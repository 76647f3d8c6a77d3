// adb that is no program, and adb that floods its output.
#include <gtest/gtest.h>

#include <chrono>

#include "adb/adb_runner_win.h"
#include "adb/provisioning_win.h"
#include "platform/files_win.h"
#include "platform/text_win.h"
#include "test_support/adb_double_fixture_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/pe_bytes.h"

namespace ta {
namespace {

using namespace std::chrono_literals;

// An "adb.exe" in the private folder that looks like a program (an image's headers, so the
// set-up takes it) but is none: starting it gives the system's start error at once. runADB sets
// adb up once per process: this is the only test of this program that calls it.
TEST(BadADB, AnImageThatIsNoProgramGivesTheSystemStartError) {
  test::FreshFolder temp;
  const std::string privateFolder = joinPath(temp.path(), kADBFolderName);
  ASSERT_FALSE(createFolders(privateFolder));
  const std::string adb = joinPath(privateFolder, "adb.exe");
  ASSERT_TRUE(test::writeWholeFile(adb, test::peImageBytes() + "this is not a program\r\n"));
  for (const char* dll : {"AdbWinApi.dll", "AdbWinUsbApi.dll"})
    ASSERT_TRUE(test::writeWholeFile(joinPath(privateFolder, dll), test::peImageBytes()));
  test::TempDirOverride override(temp.path());

  const std::string expected = systemErrorText(ERROR_BAD_EXE_FORMAT, adb);  // names the program
  const auto started = std::chrono::steady_clock::now();
  auto direct = runProgram(adb, 10s, {"devices"});
  ASSERT_FALSE(direct.ok()) << direct.value();
  EXPECT_EQ(direct.error().text, expected);
  auto viaSetUp = runADB(10s, {"devices"});
  ASSERT_FALSE(viaSetUp.ok()) << viaSetUp.value();
  EXPECT_EQ(viaSetUp.error().text, expected);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// 100 MiB on standard output and as much on standard error: the runner drains both while the
// child writes, so it neither deadlocks nor loses bytes.
TEST(BadADB, HundredMegabytesOfOutputArriveWholeWithoutDeadlock) {
  test::ScopedScript script("flood 100\nexit 0");
  const auto started = std::chrono::steady_clock::now();
  auto got = runProgram(test::doublePath(), 60s, {});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(got.ok()) << got.error().text;
  const std::string& out = got.value();
  constexpr size_t kChunk = 64 * 1024;
  ASSERT_EQ(out.size(), 100u * 1024 * 1024);
  for (size_t i = 0; i < out.size() / kChunk; i += 97) {  // a spread of chunks, first and last
    SCOPED_TRACE(i);
    const char want = static_cast<char>('A' + i % 26);
    ASSERT_EQ(out[i * kChunk], want);
    ASSERT_EQ(out[i * kChunk + kChunk - 1], want);
  }
  EXPECT_EQ(out.back(), static_cast<char>('A' + (out.size() / kChunk - 1) % 26));
  EXPECT_LT(took, 30s);
  std::printf(
      "flood of 2 x 100 MiB: %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}  // namespace
}  // namespace ta
