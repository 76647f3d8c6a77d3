#include "adb/zip_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "model/error_text.h"
#include "test_support/zip_builder.h"

namespace ta {
namespace {

using test::buildZip;
using test::ZipEntryInput;

// Bytes that compress poorly, so a deflated entry spans many input chunks.
std::string noise(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

struct Extracted {
  std::string data;
  size_t largestChunk = 0;
};

Result<Extracted> extractAll(ZipReader& zip, const ZipReader::Entry& e) {
  Extracted got;
  Status s = zip.extract(e, [&](const char* d, size_t n) -> Status {
    got.data.append(d, n);
    got.largestChunk = std::max(got.largestChunk, n);
    return {};
  });
  if (s) return *s;
  return got;
}

// The archive read through a source, as the program reads its downloaded file; the source owns
// the bytes, as a file's source owns its file.
Result<std::unique_ptr<ZipReader>> openBytes(std::string bytes) {
  auto held = std::make_shared<const std::string>(std::move(bytes));
  return ZipReader::open({held->size(), [held](uint64_t offset, char* buf, size_t n) {
                            if (offset > held->size() || n > held->size() - offset) return false;
                            std::memcpy(buf, held->data() + offset, n);
                            return true;
                          }});
}

TEST(ZipReader, ReadsStoredDeflatedAndDescribedEntriesInDirectoryOrder) {
  const std::vector<ZipEntryInput> written = {
      {.name = "platform-tools/", .data = "", .deflate = false},
      {.name = "platform-tools/stored.txt", .data = "plain bytes", .deflate = false},
      {.name = "platform-tools\\big.bin", .data = noise(300'000, 7)},
      {.name = "described.txt", .data = std::string(200'000, 'a') + "tail", .dataDescriptor = true},
      {.name = "stored-described", .data = "xyz", .deflate = false, .dataDescriptor = true},
      {.name = "empty", .data = ""},
  };
  // The comment holds a fake end record that must not be taken for the real one.
  const std::string comment = std::string("PK\x05\x06", 4) + std::string(30, 'c');
  auto zip = openBytes(buildZip(written, comment));
  ASSERT_TRUE(zip) << zip.error().text;
  const auto& entries = zip.value()->entries();
  ASSERT_EQ(entries.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(entries[i].name, written[i].name);
    auto got = extractAll(*zip.value(), entries[i]);
    ASSERT_TRUE(got) << written[i].name << ": " << got.error().text;
    EXPECT_EQ(got.value().data, written[i].data) << written[i].name;
    EXPECT_LE(got.value().largestChunk, 64u * 1024) << written[i].name;
  }
}

// Offset of the first central directory header, where the method and CRC can be patched.
size_t directoryStart(const std::string& zip) { return zip.find(std::string("PK\x01\x02", 4)); }

void patch32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// The reader's text is the one the user's language composes from its fault (error_text.cpp): in
// English the same, in Russian another.
void expectComposedAlike(const Error& e) {
  EXPECT_NE(e.fault, Fault::Unknown) << e.text;
  EXPECT_EQ(localErrorText(e, langs[0]), e.text);
  EXPECT_NE(localErrorText(e, langs[8]), e.text);
}

TEST(ZipReader, RefusesDamagedArchivesWithShortTexts) {
  const std::string data = noise(100'000, 3);
  const std::string good = buildZip({{.name = "platform-tools/adb.exe", .data = data}});
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    std::string openError;     // expected from open, or empty
    std::string extractError;  // expected from extracting the first entry, or empty
  } cases[] = {
      {"text file", [] { return std::string("just some text, long enough to search in"); },
       "not a ZIP archive", ""},
      {"empty file", [] { return std::string(); }, "not a ZIP archive", ""},
      {"cut short", [&] { return good.substr(0, good.size() - 5); }, "not a ZIP archive", ""},
      {"cut inside the data",
       [&] {
         // Keep the directory and end record, drop most of the compressed data before them.
         const size_t dir = directoryStart(good);
         return good.substr(0, 100) + good.substr(dir);
       },
       "corrupt ZIP archive: bad central directory", ""},
      {"wrong CRC",
       [&] {
         return buildZip({{.name = "platform-tools/adb.exe", .data = data, .crcOverride = 1}});
       },
       "", "corrupt entry platform-tools/adb.exe: CRC mismatch"},
      {"wrong size in directory",
       [&] {
         std::string s = good;
         patch32(s, directoryStart(s) + 24, static_cast<uint32_t>(data.size() - 1));
         return s;
       },
       "", "corrupt entry platform-tools/adb.exe: size mismatch"},
      {"compressed size past the data",
       [&] {
         std::string s = good;
         patch32(s, directoryStart(s) + 20, static_cast<uint32_t>(s.size()));
         return s;
       },
       "", "corrupt entry platform-tools/adb.exe: truncated"},
      {"reserved deflate block type",
       [&] {
         std::string s = good;
         s[30 + 22] = static_cast<char>(0xFF);  // first byte after the local header and name
         return s;
       },
       "", "corrupt entry platform-tools/adb.exe: bad compressed data"},
      {"unknown method",
       [&] {
         std::string s = good;
         s[directoryStart(s) + 10] = 12;
         return s;
       },
       "", "corrupt entry platform-tools/adb.exe: unsupported compression method 12"},
      {"encrypted",
       [&] {
         std::string s = good;
         s[directoryStart(s) + 8] = 1;
         return s;
       },
       "", "corrupt entry platform-tools/adb.exe: encrypted entries are not supported"},
      {"ZIP64 sizes",
       [&] {
         std::string s = good;
         patch32(s, directoryStart(s) + 20, 0xFFFFFFFF);
         return s;
       },
       "ZIP64 archives are not supported", ""},
      {"control characters in the name",
       [] { return buildZip({{.name = "a\r\nb", .data = "x", .crcOverride = 5}}); }, "",
       "corrupt entry a??b: CRC mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto zip = openBytes(c.bytes());
    if (!c.openError.empty()) {
      ASSERT_FALSE(zip);
      EXPECT_EQ(zip.error().text, c.openError);
      expectComposedAlike(zip.error());
      continue;
    }
    ASSERT_TRUE(zip) << zip.error().text;
    auto got = extractAll(*zip.value(), zip.value()->entries().at(0));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text.rfind(c.extractError, 0), 0u) << got.error().text;
    expectComposedAlike(got.error());
  }
}

TEST(ZipReader, UnreadableSourceAndSinkErrorsAreReported) {
  // A file that cannot be read (a disk error, a file gone under us).
  const ZipReader::Source unreadable{100'000, [](uint64_t, char*, size_t) { return false; }};
  for (const ZipReader::Source& source : {ZipReader::Source{}, unreadable}) {
    auto opened = ZipReader::open(source);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text, "cannot read the archive");
    expectComposedAlike(opened.error());
  }

  auto zip = openBytes(buildZip({{.name = "big", .data = noise(200'000, 9)}}));
  ASSERT_TRUE(zip);
  int calls = 0;
  Status s = zip.value()->extract(zip.value()->entries()[0], [&](const char*, size_t) {
    ++calls;
    return Status{Error{"disk full"}};
  });
  ASSERT_TRUE(s);
  EXPECT_EQ(s->text, "disk full");
  EXPECT_EQ(calls, 1);  // the first refusal stops the extraction
}

TEST(ZipReader, LastElementSplitsAtEitherSeparator) {
  struct Case {
    std::string in, out;
  } cases[] = {{"adb.exe", "adb.exe"},
               {"platform-tools/adb.exe", "adb.exe"},
               {"a\\b/c\\AdbWinApi.dll", "AdbWinApi.dll"},
               {"platform-tools/", ""},
               {"../adb.exe", "adb.exe"},
               {"C:\\adb.exe", "adb.exe"}};
  for (const Case& c : cases) EXPECT_EQ(ZipReader::lastElement(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ta
