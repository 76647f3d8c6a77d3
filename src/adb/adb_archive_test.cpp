/*
 * Runs extractADBFiles on archives and folders on disk, then compares the folder's names and
 * contents with what an all-or-nothing extraction must leave. buildZip makes an archive's bytes
 * from a list of entries; several tests hand such a list to Extraction, which lays out the folders
 * and runs the extraction once, in its constructor. A set Status is an error and an unset one is
 * success, so the failing cases assert that it is set before they read its text.
 */
#include "adb/adb_archive.h"

#include <gtest/gtest.h>

#include "test_support/zip_builder.h"

namespace ta {
namespace {

using test::buildZip;
using test::readFileUTF8;
using test::ScratchFolder;
using test::ZipEntryInput;
using Names = std::vector<std::string>;

// In byte order, as namesIn sorts: 'A' (65) comes before 'a' (97), so "adb.exe" stands last.
const Names kAll = {"AdbWinApi.dll", "AdbWinUsbApi.dll", "adb.exe"};

// The names in a folder, sorted.
Names namesIn(const std::filesystem::path& folder) {
  Names names;
  std::error_code ec;
  // A folder that cannot be read sets `ec` instead of throwing. That ends the loop, and the check
  // after it keeps a partial list from passing for a full one.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::u8string s = it->path().filename().u8string();
    names.emplace_back(s.begin(), s.end());
  }
  EXPECT_FALSE(ec) << ec.message();
  std::sort(names.begin(), names.end());
  return names;
}

// Writes the archive beside an "adb" folder in a fresh scratch folder and extracts into it.
struct Extraction {
  // Must stay declared before `folder`, whose initialiser calls root.file: members are built in
  // the order of their declaration.
  ScratchFolder root;
  std::string folder = root.file("adb");
  Status status;

  Extraction(const std::vector<ZipEntryInput>& entries,
             const std::vector<ZipEntryInput>& existing = {}) {
    std::error_code ec;
    std::filesystem::create_directory(root.path() / "adb", ec);
    // EXPECT and not ASSERT throughout: a fatal assertion returns from its function, which
    // GoogleTest does not allow in a constructor.
    EXPECT_FALSE(ec) << ec.message();
    for (const ZipEntryInput& e : existing) {
      EXPECT_TRUE(test::writeFileUTF8(folder + "/" + e.name, e.data));
    }
    // The archive lies in `root`, outside the destination, so inFolder never lists it.
    EXPECT_TRUE(test::writeFileUTF8(root.file("tools.zip"), buildZip(entries)));
    status = extractADBFiles(root.file("tools.zip"), folder);
  }
  Names inFolder() const { return namesIn(root.path() / "adb"); }
  std::string content(const std::string& name) const {
    // A file that cannot be read gives a text no test uses as data, so the comparison fails
    // instead of an empty optional being read.
    return readFileUTF8(folder + "/" + name).value_or("<missing>");
  }
};

// Three entries match: "adb.exe", "AdbWinApi.dll" behind a backslash and "AdbWinUsbApi.dll". The
// folder entry, "fastboot.exe" and "ADB.EXE" are passed over. The old copies must be replaced as a
// whole, and a file with another name stays.
TEST(ExtractADBFiles, WritesTheThreeFlatAndReplacesOldCopies) {
  Extraction run(
      {
          {.name = "platform-tools/", .data = "", .deflate = false},
          {.name = "platform-tools/fastboot.exe", .data = "fastboot"},
          {.name = "platform-tools/ADB.EXE", .data = "wrong case"},
          {.name = "platform-tools/adb.exe", .data = std::string(150'000, 'x') + "adb"},
          {.name = "platform-tools\\AdbWinApi.dll", .data = "api", .deflate = false},
          {.name = "platform-tools/AdbWinUsbApi.dll", .data = "usb", .dataDescriptor = true},
      },
      {{.name = "adb.exe", .data = "old adb, longer than the new one would be if not emptied"},
       {.name = "AdbWinApi.dll", .data = "old api"},
       {.name = "keep.txt", .data = "unrelated"}});
  ASSERT_FALSE(run.status) << run.status->text;
  EXPECT_EQ(run.inFolder(), (Names{"AdbWinApi.dll", "AdbWinUsbApi.dll", "adb.exe", "keep.txt"}));
  EXPECT_EQ(run.content("adb.exe"), std::string(150'000, 'x') + "adb");
  EXPECT_EQ(run.content("AdbWinApi.dll"), "api");
  EXPECT_EQ(run.content("AdbWinUsbApi.dll"), "usb");
  EXPECT_EQ(run.content("keep.txt"), "unrelated");
}

TEST(ExtractADBFiles, IncompleteOrDamagedArchiveLeavesNoNewADB) {
  const ZipEntryInput adb{.name = "platform-tools/adb.exe", .data = "adb"};
  const ZipEntryInput api{.name = "platform-tools/AdbWinApi.dll", .data = "api"};
  const ZipEntryInput usb{.name = "platform-tools/AdbWinUsbApi.dll", .data = "usb"};
  ZipEntryInput badAdb = adb;
  badAdb.crcOverride = 0x1234;
  // `error` is the whole text expected. The count is checked before the single names: {api, adb}
  // stops at 2/3, while {adb, api, adb} counts 3 and passes, and only the empty place of
  // "AdbWinUsbApi.dll" then gives it away.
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
    // Companion files of an earlier run stay exactly as they were; no temporary is left.
    Extraction run(c.entries, {{.name = "AdbWinApi.dll", .data = "earlier api"}});
    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.status->text, c.error);
    EXPECT_EQ(run.inFolder(), Names{"AdbWinApi.dll"});
    // putInPlace is not reached until all three copies are complete, so the earlier library cannot
    // have been replaced, even where a new copy of it was already staged.
    EXPECT_EQ(run.content("AdbWinApi.dll"), "earlier api");
  }
}

// When "adb.exe" cannot take its place (here a folder of that name is in the way), the libraries
// put in place before it are taken back: no part of the new set stays.
TEST(ExtractADBFiles, AFileThatCannotBePutInPlaceTakesBackTheOnesBeforeIt) {
  ScratchFolder root;
  std::error_code ec;
  std::filesystem::create_directories(root.path() / "adb" / "adb.exe", ec);
  ASSERT_FALSE(ec) << ec.message();
  // Keeps the folder in the way from being empty, since an empty one could be removed like a file.
  ASSERT_TRUE(test::writeFileUTF8(root.file("adb/adb.exe/inside"), "x"));
  ASSERT_TRUE(test::writeFileUTF8(root.file("adb/AdbWinApi.dll"), "old api"));
  ASSERT_TRUE(test::writeFileUTF8(root.file("tools.zip"),
                                  buildZip({{.name = "adb.exe", .data = "adb"},
                                            {.name = "AdbWinApi.dll", .data = "api"},
                                            {.name = "AdbWinUsbApi.dll", .data = "usb"}})));
  const Status status = extractADBFiles(root.file("tools.zip"), root.file("adb"));
  ASSERT_TRUE(status);
  // rfind from position 0 tests for a prefix; the reason that follows it is not compared.
  EXPECT_EQ(status->text.rfind("cannot put adb.exe in place: ", 0), 0u) << status->text;
  // Only the folder in the way: nothing staged, nothing new.
  EXPECT_EQ(namesIn(root.path() / "adb"), Names{"adb.exe"});
}

// The first three entries already make a full set under their last elements. "adb.exe/.." ends in
// ".." and matches nothing. "C:adb.exe" must not count as "adb.exe" either: as the last entry it
// would win, and the content would read "drive-relative".
TEST(ExtractADBFiles, EntryNamesCannotPlaceFilesOutsideTheFolder) {
  Extraction run({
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
  ASSERT_FALSE(run.status) << run.status->text;
  EXPECT_EQ(run.inFolder(), kAll);
  EXPECT_EQ(run.content("adb.exe"), "adb");
  EXPECT_EQ(run.root.list(), (Names{"adb", "tools.zip"}));  // nothing beside the folder
}

// Four entries match for three names. The second "adb.exe" drops the staged first one, so the
// order in the archive decides, not the folder inside it.
TEST(ExtractADBFiles, LaterCopyOfARepeatedNameWins) {
  Extraction run({{.name = "a/adb.exe", .data = "first"},
                  {.name = "AdbWinApi.dll", .data = "api"},
                  {.name = "AdbWinUsbApi.dll", .data = "usb"},
                  {.name = "b/adb.exe", .data = "second"}});
  ASSERT_FALSE(run.status) << run.status->text;
  EXPECT_EQ(run.inFolder(), kAll);
  EXPECT_EQ(run.content("adb.exe"), "second");
}

TEST(ExtractADBFiles, ReaderAndFolderErrorsPassThrough) {
  ScratchFolder root;
  ASSERT_TRUE(test::writeFileUTF8(root.file("tools.zip"), "<html>not found</html>"));
  Status notZip = extractADBFiles(root.file("tools.zip"), root.utf8());
  ASSERT_TRUE(notZip);
  EXPECT_EQ(notZip->text, "not a ZIP archive");

  ASSERT_TRUE(test::writeFileUTF8(root.file("tools.zip"), buildZip({{.name = "adb.exe"}})));
  // The archive holds one file of the three, yet the error is about writing: staging the first
  // match fails before the entries are counted.
  Status noFolder = extractADBFiles(root.file("tools.zip"), root.file("absent"));
  ASSERT_TRUE(noFolder);
  EXPECT_EQ(noFolder->text.rfind("cannot write ", 0), 0u) << noFolder->text;
  EXPECT_EQ(root.list(), Names{"tools.zip"});
}

// The file system's refusals come back as errors: nothing throws out of the extraction.
TEST(ExtractADBFiles, AFolderTheSystemCannotUseIsAnErrorNotAnException) {
  ScratchFolder root;
  ASSERT_TRUE(test::writeFileUTF8(root.file("tools.zip"),
                                  buildZip({{.name = "adb.exe"}, {.name = "AdbWinApi.dll"}})));
  // Both folders fail when the first entry is staged. The bytes 0xFF and 0xFE occur nowhere in
  // valid UTF-8, so the second path cannot be converted.
  const std::string cases[] = {
      root.utf8() + "/" + std::string(300, 'n'),  // a name longer than any file system allows
      root.utf8() + "/bad\xFF\xFEutf8",           // bytes that are no UTF-8
  };
  for (const std::string& folder : cases) {
    SCOPED_TRACE(folder.substr(root.utf8().size()));
    // Declared outside EXPECT_NO_THROW, because the statement inside the macro has a scope of its
    // own and the status is read after it.
    Status status;
    EXPECT_NO_THROW(status = extractADBFiles(root.file("tools.zip"), folder));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text.rfind("cannot write ", 0), 0u) << status->text;
  }
  EXPECT_EQ(root.list(), Names{"tools.zip"});
}

}  // namespace
}  // namespace ta
