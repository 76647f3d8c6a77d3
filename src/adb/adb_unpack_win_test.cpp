// Unpacking adb's three files from a downloaded archive, as the set-up does: the archive read
// through its open TempFile, the files staged in TempFiles and put in place all or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "adb/provisioning_win.h"
#include "model/error_text.h"
#include "model/lang.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/zip_builder.h"

namespace ta {
namespace {

using test::buildZip;
using test::ScratchFolder;
using test::ZipEntryInput;
using Names = std::vector<std::string>;
using Files = std::vector<ZipEntryInput>;

const Names kAll = {"AdbWinApi.dll", "AdbWinUsbApi.dll", "adb.exe"};

// An archive downloaded into a folder of its own (a non-ASCII one), and the destination "adb"
// in another, with `existing` files in it first.
struct Unpacking {
  ScratchFolder download, root;
  std::string folder = root.file("adb");

  explicit Unpacking(const Files& existing = {}) {
    std::error_code ec;
    std::filesystem::create_directory(root.path() / "adb", ec);
    EXPECT_FALSE(ec) << ec.message();
    for (const ZipEntryInput& e : existing)
      EXPECT_TRUE(test::writeFileUTF8(folder + "/" + e.name, e.data));
  }
  // Unpacks an archive of these bytes into `into`, or one of `entries` into the "adb" folder.
  Status run(const std::string& archiveBytes, const std::string& into) const {
    Result<TempFile> archive = TempFile::create(download.utf8(), "adbtools_*.zip");
    if (!archive) return archive.error();
    if (Status s = archive.value().write(archiveBytes.data(), archiveBytes.size())) return s;
    return unpackADBSet(archive.value(), into);
  }
  Status run(const Files& entries) const { return run(buildZip(entries), folder); }
  Names inFolder() const { return test::folderEntries(folder); }
  std::string content(const std::string& name) const {
    return test::readFileUTF8(folder + "/" + name).value_or("<missing>");
  }
};

TEST(UnpackADBSet, WritesTheThreeFlatAndReplacesOldCopies) {
  const Unpacking unpacking(
      {{.name = "adb.exe", .data = "old adb, longer than the new one would be if not emptied"},
       {.name = "AdbWinApi.dll", .data = "old api"},
       {.name = "keep.txt", .data = "unrelated"}});
  const Status status = unpacking.run({
      {.name = "platform-tools/", .data = "", .deflate = false},
      {.name = "platform-tools/fastboot.exe", .data = "fastboot"},
      {.name = "platform-tools/ADB.EXE", .data = "wrong case"},
      {.name = "platform-tools/adb.exe", .data = std::string(150'000, 'x') + "adb"},
      {.name = "platform-tools\\AdbWinApi.dll", .data = "api", .deflate = false},
      {.name = "platform-tools/AdbWinUsbApi.dll", .data = "usb", .dataDescriptor = true},
  });
  ASSERT_FALSE(status) << status->text;
  EXPECT_EQ(unpacking.inFolder(),
            (Names{"AdbWinApi.dll", "AdbWinUsbApi.dll", "adb.exe", "keep.txt"}));
  EXPECT_EQ(unpacking.content("adb.exe"), std::string(150'000, 'x') + "adb");
  EXPECT_EQ(unpacking.content("AdbWinApi.dll"), "api");
  EXPECT_EQ(unpacking.content("AdbWinUsbApi.dll"), "usb");
  EXPECT_EQ(unpacking.content("keep.txt"), "unrelated");
}

TEST(UnpackADBSet, IncompleteOrDamagedArchiveLeavesNoNewADB) {
  const ZipEntryInput adb{.name = "platform-tools/adb.exe", .data = "adb"};
  const ZipEntryInput api{.name = "platform-tools/AdbWinApi.dll", .data = "api"};
  const ZipEntryInput usb{.name = "platform-tools/AdbWinUsbApi.dll", .data = "usb"};
  ZipEntryInput badAdb = adb;
  badAdb.crcOverride = 0x1234;
  struct Case {
    const char* what;
    std::vector<ZipEntryInput> entries;
    std::string error;
  } cases[] = {
      {"two of three", {api, adb}, "adb files not found in archive (2/3)"},
      {"none", {{.name = "readme.txt", .data = "hi"}}, "adb files not found in archive (0/3)"},
      {"upper-case name passed over",
       {api, usb, {.name = "platform-tools/ADB.EXE", .data = "adb"}},
       "adb files not found in archive (2/3)"},
      {"a repeated name hides a missing one",
       {adb, api, adb},
       "AdbWinUsbApi.dll not found in archive"},
      {"damaged adb.exe after the others",
       {api, usb, badAdb},
       "corrupt entry platform-tools/adb.exe: CRC mismatch"},
      {"damaged first entry",
       {badAdb, api, usb},
       "corrupt entry platform-tools/adb.exe: CRC mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Companion files of an earlier run stay exactly as they were; no staged file is left.
    const Unpacking unpacking(Files{{.name = "AdbWinApi.dll", .data = "earlier api"}});
    const Status status = unpacking.run(c.entries);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, c.error);
    // The program's own words: a Russian window shows them in Russian.
    EXPECT_NE(localErrorText(*status, langs[8]), c.error);
    EXPECT_EQ(unpacking.inFolder(), Names{"AdbWinApi.dll"});
    EXPECT_EQ(unpacking.content("AdbWinApi.dll"), "earlier api");
  }
}

// When "adb.exe" cannot take its place (here a folder of that name is in the way, which the move
// reports as access denied and so tries for the 5 s it gives a virus scanner), the libraries put
// in place before it are taken back: no part of the new set stays, and no staged file.
TEST(UnpackADBSet, AFileThatCannotBePutInPlaceTakesBackTheOnesBeforeIt) {
  const Unpacking unpacking(Files{{.name = "AdbWinApi.dll", .data = "old api"}});
  std::error_code ec;
  std::filesystem::create_directories(unpacking.root.path() / "adb" / "adb.exe", ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(test::writeFileUTF8(unpacking.folder + "/adb.exe/inside", "x"));
  const Status status = unpacking.run({{.name = "adb.exe", .data = "adb"},
                                       {.name = "AdbWinApi.dll", .data = "api"},
                                       {.name = "AdbWinUsbApi.dll", .data = "usb"}});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text.rfind("cannot move " + unpacking.folder + "\\adb.exe into place: ", 0), 0u)
      << status->text;
  // Only the folder in the way: nothing staged, nothing new (the old library went with the
  // withdrawn new one, which had replaced it).
  EXPECT_EQ(unpacking.inFolder(), Names{"adb.exe"});
}

TEST(UnpackADBSet, EntryNamesCannotPlaceFilesOutsideTheFolder) {
  const Unpacking unpacking;
  const Status status = unpacking.run({
      {.name = "../adb.exe", .data = "adb"},
      {.name = "C:\\Windows\\AdbWinApi.dll", .data = "api"},
      {.name = "/abs/AdbWinUsbApi.dll", .data = "usb"},
      {.name = "..", .data = "dots"},
      {.name = "../../evil.exe", .data = "evil"},
      {.name = "adb.exe/..", .data = "dots"},
      {.name = "\\\\server\\share\\adb.exe", .data = "adb"},
      {.name = "\\AdbWinApi.dll", .data = "api"},
      {.name = "C:adb.exe", .data = "drive-relative"},
  });
  ASSERT_FALSE(status) << status->text;
  EXPECT_EQ(unpacking.inFolder(), kAll);
  EXPECT_EQ(unpacking.content("adb.exe"), "adb");
  EXPECT_EQ(unpacking.root.list(), Names{"adb"});  // nothing beside the folder
}

TEST(UnpackADBSet, LaterCopyOfARepeatedNameWins) {
  const Unpacking unpacking;
  const Status status = unpacking.run({{.name = "a/adb.exe", .data = "first"},
                                       {.name = "AdbWinApi.dll", .data = "api"},
                                       {.name = "AdbWinUsbApi.dll", .data = "usb"},
                                       {.name = "b/adb.exe", .data = "second"}});
  ASSERT_FALSE(status) << status->text;
  EXPECT_EQ(unpacking.inFolder(), kAll);
  EXPECT_EQ(unpacking.content("adb.exe"), "second");
}

// The archive's and the file system's refusals come back as errors, and nothing is created.
TEST(UnpackADBSet, ReaderAndFolderErrorsPassThrough) {
  const Unpacking unpacking;
  const Status notZip = unpacking.run("<html>not found</html>", unpacking.folder);
  ASSERT_TRUE(notZip);
  EXPECT_EQ(notZip->text, "not a ZIP archive");

  const std::string zip = buildZip({{.name = "adb.exe"}, {.name = "AdbWinApi.dll"}});
  const std::string folders[] = {
      unpacking.root.utf8() + "/absent",
      unpacking.root.utf8() + "/" + std::string(300, 'n'),  // longer than any file system allows
      unpacking.root.utf8() + "/bad\xFF\xFEutf8",           // bytes that are no UTF-8
  };
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder.substr(unpacking.root.utf8().size()));
    const Status status = unpacking.run(zip, folder);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text.rfind("cannot create temporary file in " + folder, 0), 0u)
        << status->text;
  }
  EXPECT_EQ(unpacking.root.list(), Names{"adb"});
  EXPECT_TRUE(unpacking.inFolder().empty());
}

}  // namespace
}  // namespace ta
