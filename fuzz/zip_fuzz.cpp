// The ZIP reader and the adb files' extraction on arbitrary archive bytes, read through a Source
// as the program reads its downloaded archive:
//  - every entry either fails or yields exactly its recorded size and CRC-32;
//  - extractADBFiles succeeds exactly when all three files are there and every entry of those
//    names reads cleanly, and then each file holds the last such entry's bytes;
//  - afterwards the destination holds the complete set or nothing, no staged file is left, and
//    nothing was staged under another name or in another folder.
// The files are staged in memory: the program's staging (TempFile, Windows) is tested under Wine.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adb/adb_archive.h"
#include "adb/adb_set.h"
#include "adb/zip_reader.h"
#include "fuzz_check.h"

namespace {

constexpr std::string_view kFolder = "out";

// The destination folder: the files put in place, and the staged files still alive.
struct MemoryFolder {
  std::map<std::string, std::string, std::less<>> files;
  int staged = 0;
};

class MemoryStagedFile : public ta::StagedFile {
 public:
  MemoryStagedFile(MemoryFolder& folder, std::string_view name) : folder_(folder), name_(name) {
    ++folder_.staged;
  }
  ~MemoryStagedFile() override { --folder_.staged; }
  ta::Status write(const char* data, size_t size) override {
    FUZZ_CHECK(!placed_);
    bytes_.append(data, size);
    return {};
  }
  ta::Status putInPlace() override {
    FUZZ_CHECK(!placed_);
    placed_ = true;
    folder_.files[name_] = bytes_;
    return {};
  }
  void withdraw() override {
    FUZZ_CHECK(placed_);
    folder_.files.erase(name_);
  }

 private:
  MemoryFolder& folder_;
  std::string name_, bytes_;
  bool placed_ = false;
};

bool isADBFile(std::string_view name) {
  for (std::string_view n : ta::kADBFiles)
    if (n == name) return true;
  return false;
}

ta::ZipReader::Source sourceOf(std::string_view bytes) {
  return {bytes.size(), [bytes](uint64_t offset, char* buf, size_t size) {
            if (offset > bytes.size() || size > bytes.size() - offset) return false;
            std::memcpy(buf, bytes.data() + offset, size);
            return true;
          }};
}

// The entry's bytes, checked against its recorded size and CRC-32; nullopt when it fails.
std::optional<std::string> readEntry(ta::ZipReader& zip, const ta::ZipReader::Entry& e) {
  std::string bytes;
  const ta::Status s = zip.extract(e, [&](const char* data, size_t size) -> ta::Status {
    bytes.append(data, size);
    return {};
  });
  if (s) {
    FUZZ_CHECK(!s->text.empty());
    return std::nullopt;
  }
  FUZZ_CHECK(bytes.size() == e.size);
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uInt>(bytes.size()));
  FUZZ_CHECK(crc == e.crc32);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  auto opened = ta::ZipReader::open(sourceOf(archive));
  if (!opened) {
    FUZZ_CHECK(!opened.error().text.empty());
    return 0;
  }
  ta::ZipReader& zip = *opened.value();

  // What the extraction must do, from reading every entry on our own.
  bool allRead = true;
  std::map<std::string, std::string, std::less<>> expected;  // name -> bytes of its last entry
  for (const ta::ZipReader::Entry& e : zip.entries()) {
    const std::optional<std::string> bytes = readEntry(zip, e);
    const std::string_view last = ta::ZipReader::lastElement(e.name);
    if (!isADBFile(last)) continue;
    if (bytes) {
      expected[std::string(last)] = *bytes;
    } else {
      allRead = false;
    }
  }
  const bool expectOk = allRead && expected.size() == ta::kADBFiles.size();

  MemoryFolder out;
  const ta::Status status = ta::extractADBFiles(
      zip, std::string(kFolder),
      [&out](const std::string& folder,
             std::string_view name) -> ta::Result<std::unique_ptr<ta::StagedFile>> {
        FUZZ_CHECK(folder == kFolder);
        FUZZ_CHECK(isADBFile(name));
        return std::unique_ptr<ta::StagedFile>(std::make_unique<MemoryStagedFile>(out, name));
      });
  FUZZ_CHECK(!status == expectOk);
  FUZZ_CHECK(out.staged == 0);
  if (expectOk) {
    FUZZ_CHECK(out.files == expected);
  } else {
    FUZZ_CHECK(out.files.empty());
  }
  return 0;
}
