#include "platform/leftovers_win.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files_win.h"
#include "platform/handle_win.h"
#include "platform/text_win.h"
#include "test_support/fresh_folder_win.h"

namespace ta {
namespace {

using Names = std::vector<std::string>;

uint64_t now() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

Names sorted(Names n) {
  std::sort(n.begin(), n.end());
  return n;
}

// Leftovers of each pattern among look-alikes, a folder and a file inside it, and files held
// open as adb holds a component (no share-delete) and as a reader sharing everything. Under Wine
// there are no links to try: a link is skipped by its attribute, and opened as itself.
TEST(Leftovers, SweepsOnlyUnusedOlderFilesOfThePatternsAndNothingElse) {
  test::FreshFolder dir;
  const auto at = [&dir](const std::string& name) { return joinPath(dir.path(), name); };
  const std::vector<std::string_view> patterns{"act_*.apk", "adbtools_*.zip", "*.part"};
  const Names leftovers{"act_k3x9q0a1b2c3.apk", "adbtools_0123abcd.zip",
                        "adb.exe.0123456789abcdef.part", "AdbWinApi.dll.k3x9q0a1b2c3.part"};
  const Names alike{"act_k3x9.apk.bak", "xact_k3x9.apk", "act_k3x9.apkx", "act-k3x9.apk",
                    "adbtools.zip",     "x.part.txt",    "adb.exe",       "sim_unit.conf"};
  const Names held{"act_held.apk", "adbtools_held.zip"};
  for (const Names* names : {&leftovers, &alike, &held})
    for (const std::string& n : *names) ASSERT_TRUE(test::writeWholeFile(at(n), "x")) << n;
  ASSERT_FALSE(createFolders(at("act_folder.apk")));
  ASSERT_TRUE(test::writeWholeFile(joinPath(at("act_folder.apk"), "act_inner.apk"), "x"));
  const UniqueFile likeADB(CreateFileW(widen(at(held[0])).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
  const UniqueFile sharingAll(CreateFileW(widen(at(held[1])).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(likeADB && sharingAll);
  const Names everything = test::folderEntries(dir.path());

  // Files younger than the given time (made by this run) stay.
  EXPECT_EQ(sweepLeftovers(dir.path(), patterns, now() - 10'000'000 * 60), Names{});
  EXPECT_EQ(test::folderEntries(dir.path()), everything);

  Sleep(20);  // past the file times' resolution
  EXPECT_EQ(sorted(sweepLeftovers(dir.path(), patterns, now())), sorted(leftovers));
  Names left = alike;
  left.insert(left.end(), held.begin(), held.end());
  left.push_back("act_folder.apk");
  EXPECT_EQ(test::folderEntries(dir.path()), sorted(left));
  EXPECT_EQ(test::folderEntries(at("act_folder.apk")), Names{"act_inner.apk"});
  // A folder that is not there, or no folder at all: nothing to sweep, no failure.
  EXPECT_EQ(sweepLeftovers(at("missing"), patterns, now()), Names{});
  EXPECT_EQ(sweepLeftovers(at("adb.exe"), patterns, now()), Names{});
}

}  // namespace
}  // namespace ta
