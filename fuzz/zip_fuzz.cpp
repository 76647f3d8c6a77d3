// The ZIP reader and the adb files' extraction on arbitrary archive bytes:
//  - every entry either fails or yields exactly its recorded size and CRC-32;
//  - extractADBFiles succeeds exactly when all three files are there and every entry of those
//    names reads cleanly, and then each file holds the last such entry's bytes;
//  - afterwards the destination holds the complete set or nothing (no leftovers), and nothing
//    at all has appeared beside it or above it.
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "adb/adb_archive.h"
#include "adb/zip_reader.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kNames = {"adb.exe", "AdbWinApi.dll", "AdbWinUsbApi.dll"};

// This process's own scratch folder, removed when the fuzzer exits normally.
class Scratch {
 public:
  Scratch() : root_(fs::temp_directory_path() / ("ta-fuzz-zip-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
  static const Scratch scratch;
  const fs::path archive = scratch.root() / "archive.zip";
  const fs::path box = scratch.root() / "box";
  const fs::path out = box / "out";
  {
    std::ofstream f(archive, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(f.good());
  }
  fs::create_directories(out);

  // What the extraction must do, from reading every entry on our own.
  bool expectOk = false;
  std::map<std::string_view, std::string> expected;  // name -> bytes of its last entry
  if (auto opened = ta::ZipReader::open(utf8(archive))) {
    ta::ZipReader& zip = *opened.value();
    bool allRead = true;
    for (const ta::ZipReader::Entry& e : zip.entries()) {
      const std::optional<std::string> bytes = readEntry(zip, e);
      const std::string_view last = ta::ZipReader::lastElement(e.name);
      for (std::string_view name : kNames) {
        if (last != name) continue;
        if (bytes) {
          expected[name] = *bytes;
        } else {
          allRead = false;
        }
      }
    }
    expectOk = allRead && expected.size() == kNames.size();
  }

  const ta::Status status = ta::extractADBFiles(utf8(archive), utf8(out));
  FUZZ_CHECK(!status == expectOk);

  // Only the scratch folder's own three places, and in `out` the full set or nothing.
  std::set<std::string> present;
  for (const fs::directory_entry& d : fs::recursive_directory_iterator(scratch.root())) {
    const fs::path rel = d.path().lexically_relative(scratch.root());
    if (rel == "archive.zip" || rel == "box" || rel == fs::path("box") / "out") continue;
    FUZZ_CHECK(rel.parent_path() == fs::path("box") / "out");
    FUZZ_CHECK(d.is_regular_file());
    present.insert(utf8(rel.filename()));
  }
  if (expectOk) {
    FUZZ_CHECK(present.size() == kNames.size());
    for (std::string_view name : kNames) {
      FUZZ_CHECK(present.count(std::string(name)) == 1);
      FUZZ_CHECK(readFile(out / std::string(name)) == expected[name]);
    }
  } else {
    FUZZ_CHECK(present.empty());
  }

  fs::remove_all(box);
  return 0;
}
