#include "platform/files_win.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/text_win.h"
#include "test_support/child_start_win.h"
#include "test_support/file_holder_win.h"
#include "test_support/fresh_folder_win.h"

namespace ta {
namespace {

TEST(Files, TempDirectoryFollowsTmpAndHasNoTrailingSeparator) {
  test::FreshFolder folder;
  const std::string nested = joinPath(folder.path(), "Łoś 中文");
  ASSERT_FALSE(createFolders(nested));
  test::TempDirOverride tmp(nested + "\\");
  auto dir = tempDirectory();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir.value(), nested);
}

TEST(Files, ExecutablePathNamesThisProgram) {
  auto exe = executablePath();
  ASSERT_TRUE(exe.ok());
  EXPECT_TRUE(pathExists(exe.value()));
  EXPECT_NE(exe.value().find("ta_win_tests"), std::string::npos) << exe.value();
}

TEST(Files, PathHelpers) {
  EXPECT_EQ(joinPath("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(joinPath("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(parentFolder("C:\\a\\b.exe"), "C:\\a");
  EXPECT_EQ(parentFolder("C:/a/b.exe"), "C:/a");
  EXPECT_EQ(parentFolder("b.exe"), "");
}

TEST(Files, CreateFoldersMakesMissingParentsAndAcceptsExistingOnes) {
  test::FreshFolder folder;
  const std::string deep = joinPath(folder.path(), "a\\b\\c");
  EXPECT_FALSE(createFolders(deep));
  EXPECT_TRUE(pathExists(deep));
  EXPECT_FALSE(createFolders(deep));  // again: no failure
  // A file in the way is a failure that names the folder.
  const std::string blocked = joinPath(folder.path(), "file");
  ASSERT_TRUE(test::writeWholeFile(blocked, "x"));
  Status s = createFolders(joinPath(blocked, "sub"));
  ASSERT_TRUE(s);
  EXPECT_NE(s->text.find("sub"), std::string::npos) << s->text;
}

TEST(Files, TempFilesAreNewUniqueAndFollowThePattern) {
  test::FreshFolder folder;
  std::set<std::string> names;
  std::vector<std::string> kept;
  for (int i = 0; i < 20; ++i) {
    auto f = TempFile::create(folder.path(), "adbtools_*.zip");
    ASSERT_TRUE(f.ok()) << f.error().text;
    ASSERT_FALSE(f.value().write("data", 4));
    const std::string path = f.value().keep().value();
    const std::string name = path.substr(folder.path().size() + 1);
    EXPECT_EQ(name.rfind("adbtools_", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".zip");
    EXPECT_GT(name.size(), std::string("adbtools_.zip").size());
    names.insert(name);
    EXPECT_EQ(test::readWholeFile(path), "data");
  }
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(test::folderEntries(folder.path()).size(), 20u);
}

TEST(Files, TempFileNotKeptIsDeleted) {
  test::FreshFolder folder;
  {
    auto f = TempFile::create(folder.path(), "act_*.apk");
    ASSERT_TRUE(f.ok());
    ASSERT_FALSE(f.value().write("partial", 7));
    TempFile moved = std::move(f.value());  // ownership moves with the object
    EXPECT_EQ(test::folderEntries(folder.path()).size(), 1u);
  }
  EXPECT_TRUE(test::folderEntries(folder.path()).empty());
}

// A temporary file is open to no one else while it is written: it is read through its object,
// and keepAs() puts it in place over an older file.
TEST(Files, AMarkedTempFileIsReadThroughItsObjectAndPutInPlaceOnRequest) {
  test::FreshFolder folder;
  const std::string target = joinPath(folder.path(), "adb.exe");
  ASSERT_TRUE(test::writeWholeFile(target, "older copy"));
  auto f = TempFile::create(folder.path(), "adb.exe.*.part");
  ASSERT_TRUE(f.ok()) << f.error().text;
  ASSERT_FALSE(f.value().write("0123456789", 10));

  const UniqueFile other(CreateFileW(widen(f.value().path()).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(other) << "a temporary file being written was opened by name";
  EXPECT_EQ(f.value().size().value(), 10u);
  char buf[4];
  ASSERT_TRUE(f.value().readAt(3, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_FALSE(f.value().readAt(8, buf, 4));  // past the end

  ASSERT_FALSE(f.value().keepAs(target));
  EXPECT_EQ(test::readWholeFile(target), "0123456789");
  EXPECT_EQ(test::folderEntries(folder.path()), std::vector<std::string>{"adb.exe"});

  // A place that cannot take the file: an error, and the temporary file is gone.
  const std::string blocked = joinPath(folder.path(), "blocked");
  ASSERT_FALSE(createFolders(blocked));
  auto g = TempFile::create(folder.path(), "adb.exe.*.part");
  ASSERT_TRUE(g.ok()) << g.error().text;
  const Status refused = g.value().keepAs(blocked);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text.rfind("cannot move " + blocked + " into place: ", 0), 0u)
      << refused->text;
  EXPECT_EQ(test::folderEntries(folder.path()), (std::vector<std::string>{"adb.exe", "blocked"}));
}

// The system deletes a temporary file that is still marked when the process that made it ends,
// whether it ends itself or is ended from outside; kept files stay. temp_file_child.exe, beside
// this program, makes one of each and ends as told.
TEST(Files, AMarkedTempFileGoesWhenItsProcessEndsHoweverItEnds) {
  const auto exe = executablePath();
  ASSERT_TRUE(exe.ok()) << exe.error().text;
  const std::wstring child = widen(joinPath(parentFolder(exe.value()), "temp_file_child.exe"));
  for (const std::wstring how : {L"exit", L"wait"}) {
    SCOPED_TRACE(narrow(how));
    test::FreshFolder folder;
    std::wstring cmd = L"\"" + child + L"\" \"" + widen(folder.path()) + L"\" " + how;
    const UniqueHandle process = test::startChild(child, cmd);
    ASSERT_TRUE(process);
    // "ready" comes after the files. The limit only guards against a child that hangs.
    const std::string ready = joinPath(folder.path(), "ready");
    for (int waited = 0; !pathExists(ready) && waited < 60000; waited += 20) {
      if (WaitForSingleObject(process.get(), 20) == WAIT_OBJECT_0) break;
    }
    ASSERT_TRUE(pathExists(ready)) << "the child made no files";
    if (how == L"wait") TerminateProcess(process.get(), 1);
    ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, how == L"exit" ? 0u : 1u);

    const std::vector<std::string> left = test::folderEntries(folder.path());
    ASSERT_EQ(left.size(), 3u) << ::testing::PrintToString(left);
    EXPECT_EQ(left[0].rfind("kept_", 0), 0u) << left[0];
    EXPECT_EQ(test::readWholeFile(joinPath(folder.path(), left[0])), "kept");
    EXPECT_EQ(left[1], "placed.bin");
    EXPECT_EQ(test::readWholeFile(joinPath(folder.path(), "placed.bin")), "placed");
    EXPECT_EQ(left[2], "ready");
  }
}

// On Windows a virus scanner opens a file just written for a moment, without share-delete; a
// rename of it, or onto a file it holds, then fails with a sharing violation or access denied.
// A helper process plays the scanner (Wine keeps sharing modes as Windows does). Held for half a
// second, the move waits it out; held beyond the bound, the move reports and changes nothing.
TEST(Files, AMoveIntoPlaceWaitsOutAProcessThatHoldsEitherFile) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  for (const bool holdSource : {true, false}) {
    SCOPED_TRACE(holdSource ? "source held" : "target held");
    test::FreshFolder folder;
    const std::string from = joinPath(folder.path(), "adb.exe.new.part");
    const std::string to = joinPath(folder.path(), "adb.exe");
    ASSERT_TRUE(test::writeWholeFile(from, "new"));
    ASSERT_TRUE(test::writeWholeFile(to, "old"));
    {
      const test::FileHolder scanner(holdSource ? from : to, 500ms);
      ASSERT_TRUE(scanner.holding());
      const Clock::time_point start = Clock::now();
      const Status moved = moveIntoPlace(from, to);
      const auto took = Clock::now() - start;
      ASSERT_FALSE(moved) << moved->text;
      std::printf("move while held for 0.5 s took %lld ms\n",
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
      EXPECT_LT(took, 2000ms);  // four times the hold
    }
    EXPECT_EQ(test::readWholeFile(to), "new");
    EXPECT_EQ(test::folderEntries(folder.path()), std::vector<std::string>{"adb.exe"});

    // Held beyond the bound: the error says so, both files stay as they were.
    ASSERT_TRUE(test::writeWholeFile(from, "newer"));
    const test::FileHolder stubborn(holdSource ? from : to, std::nullopt);
    ASSERT_TRUE(stubborn.holding());
    const Clock::time_point start = Clock::now();
    const Status refused = moveIntoPlace(from, to, 1000ms);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text.rfind("cannot move " + to + " into place: ", 0), 0u) << refused->text;
    EXPECT_NE(refused->text.find("(still in use after 1 s)"), std::string::npos) << refused->text;
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 4000ms);
    EXPECT_EQ(test::readWholeFile(to), "new");
    EXPECT_EQ(test::readWholeFile(from), "newer");
  }
}

TEST(Files, TempFileErrors) {
  test::FreshFolder folder;
  for (const char* bad : {"act.apk", "a*b*c"}) {
    auto f = TempFile::create(folder.path(), bad);
    EXPECT_FALSE(f.ok()) << bad;
  }
  auto missing = TempFile::create(joinPath(folder.path(), "missing"), "act_*.apk");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().text.find("missing"), std::string::npos) << missing.error().text;
}

}  // namespace
}  // namespace ta
