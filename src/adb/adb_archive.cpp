#include "adb/adb_archive.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "adb/zip_reader.h"

namespace ta {
namespace {

namespace fs = std::filesystem;

// In the order they are moved into place: "adb.exe" last, so its presence means a full set.
constexpr std::array<std::string_view, 3> kADBFiles = {"AdbWinApi.dll", "AdbWinUsbApi.dll",
                                                       "adb.exe"};

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The three files under temporary names in the destination folder. Whatever has not been
// moved into place by the end is deleted, on every way out.
class StagedFiles {
 public:
  explicit StagedFiles(fs::path folder) : folder_(std::move(folder)) {}
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles() {
    for (const fs::path& p : temp_) {
      std::error_code ignored;
      if (!p.empty()) fs::remove(p, ignored);
    }
  }

  // The temporary file for kADBFiles[i]; a fresh unique name on first use. A random part
  // that no earlier file of the folder carries. An error when the folder cannot be queried.
  Result<fs::path> tempFor(size_t i) {
    if (temp_[i].empty()) {
      std::random_device seed;
      std::mt19937_64 random((uint64_t{seed()} << 32) ^ seed());
      for (;;) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.part",
                      static_cast<unsigned long long>(random()));
        fs::path candidate = folder_ / pathFromUTF8(std::string(kADBFiles[i]) + suffix);
        std::error_code ec;
        const bool taken = fs::exists(candidate, ec);
        if (ec) return Error{ec.message()};
        if (!taken) {
          temp_[i] = std::move(candidate);
          break;
        }
      }
    }
    return temp_[i];
  }

  Status moveIntoPlace(size_t i) {
    std::error_code ec;
    fs::rename(temp_[i], folder_ / pathFromUTF8(kADBFiles[i]), ec);
    if (ec) return Error{"cannot put " + std::string(kADBFiles[i]) + " in place: " + ec.message()};
    temp_[i].clear();
    return {};
  }

 private:
  fs::path folder_;
  std::array<fs::path, 3> temp_;
};

}  // namespace

Status extractADBFiles(const std::string& archivePath, const std::string& folder) {
  auto opened = ZipReader::open(archivePath);
  if (!opened) return opened.error();
  ZipReader& zip = *opened.value();

  const fs::path dir = pathFromUTF8(folder);
  StagedFiles staged(dir);
  std::array<bool, 3> complete{};
  int count = 0;  // matching entries extracted; a repeated name counts again
  for (const ZipReader::Entry& entry : zip.entries()) {
    // Only the last element is used, and only when it is exactly one of the three names, so
    // no entry name ("..", "C:\", "/abs") can place a file outside `folder`.
    const std::string_view name = ZipReader::lastElement(entry.name);
    size_t i = 0;
    while (i < kADBFiles.size() && kADBFiles[i] != name) ++i;
    if (i == kADBFiles.size()) continue;

    const Error cannotWrite{"cannot write " + utf8(dir / pathFromUTF8(name))};
    const Result<fs::path> temp = staged.tempFor(i);
    if (!temp) return Error{cannotWrite.text + ": " + temp.error().text};
    complete[i] = false;  // a later entry of the same name replaces the earlier one
    std::ofstream out(temp.value(), std::ios::binary | std::ios::trunc);
    if (!out) return cannotWrite;
    const Status copied = zip.extract(entry, [&](const char* data, size_t size) -> Status {
      out.write(data, static_cast<std::streamsize>(size));
      return out ? Status{} : Status{cannotWrite};
    });
    out.close();
    if (copied) return copied;
    if (out.fail()) return cannotWrite;
    complete[i] = true;
    ++count;
  }

  const int wanted = static_cast<int>(kADBFiles.size());
  if (count < wanted) {
    return Error{"adb files not found in archive (" + std::to_string(count) + "/" +
                 std::to_string(wanted) + ")"};
  }
  // Enough entries, but a repeated name can hide a missing one.
  for (size_t i = 0; i < kADBFiles.size(); ++i) {
    if (!complete[i]) return Error{std::string(kADBFiles[i]) + " not found in archive"};
  }
  for (size_t i = 0; i < kADBFiles.size(); ++i) {
    if (Status s = staged.moveIntoPlace(i)) return s;
  }
  return {};
}

}  // namespace ta
