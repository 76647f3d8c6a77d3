#include "platform/files_win.h"

#include <gtest/gtest.h>

#include <set>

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
    const std::string path = f.value().keep();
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
