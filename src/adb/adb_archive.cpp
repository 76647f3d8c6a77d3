#include "adb/adb_archive.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "adb/adb_set.h"
#include "platform/utf8_path.h"

namespace ta {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

class StreamStagedFile : public StagedFile {
 public:
  StreamStagedFile(fs::path temp, fs::path target)
      : temp_(std::move(temp)),
        final_(std::move(target)),
        out_(temp_, std::ios::binary | std::ios::trunc) {}
  ~StreamStagedFile() override {
    if (temp_.empty()) return;
    out_.close();
    std::error_code ignored;
    fs::remove(temp_, ignored);
  }
  bool opened() const { return out_.is_open(); }

  Status write(const char* data, size_t size) override {
    out_.write(data, static_cast<std::streamsize>(size));
    return out_ ? Status{} : cannotWrite();
  }

  Status putInPlace() override {
    out_.close();
    if (out_.fail()) return cannotWrite();
    std::error_code ec;
    fs::rename(temp_, final_, ec);
    if (ec) {
      return Error{"cannot put " + utf8(final_.filename()) + " in place: " + ec.message()};
    }
    temp_.clear();
    return {};
  }

  void withdraw() override {
    std::error_code ignored;
    fs::remove(final_, ignored);
  }

 private:
  Status cannotWrite() const { return Error{"cannot write " + utf8(final_)}; }

  fs::path temp_, final_;
  std::ofstream out_;
};

}  // namespace

Result<std::unique_ptr<StagedFile>> stageWithStream(const std::string& folder,
                                                    std::string_view name) {
  const fs::path dir = pathFromUTF8(folder);
  const fs::path target = dir / pathFromUTF8(name);
  // A random part that no file of the folder carries yet.
  std::random_device seed;
  std::mt19937_64 random((uint64_t{seed()} << 32) ^ seed());
  for (;;) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.part",
                  static_cast<unsigned long long>(random()));
    fs::path temp = dir / pathFromUTF8(std::string(name) + suffix);
    std::error_code ec;
    const bool taken = fs::exists(temp, ec);
    if (ec) return Error{"cannot write " + utf8(target) + ": " + ec.message()};
    if (taken) continue;
    auto file = std::make_unique<StreamStagedFile>(std::move(temp), target);
    if (!file->opened()) return Error{"cannot write " + utf8(target)};
    return std::unique_ptr<StagedFile>(std::move(file));
  }
}

Status extractADBFiles(ZipReader& zip, const std::string& folder, const StageFile& stage) {
  std::array<std::unique_ptr<StagedFile>, 3> staged;  // the complete copy of each name
  int count = 0;  // matching entries extracted; a repeated name counts again
  for (const ZipReader::Entry& entry : zip.entries()) {
    // Only the last element is used, and only when it is exactly one of the three names, so
    // no entry name ("..", "C:\", "/abs") can place a file outside `folder`.
    const std::string_view name = ZipReader::lastElement(entry.name);
    size_t i = 0;
    while (i < kADBFiles.size() && kADBFiles[i] != name) ++i;
    if (i == kADBFiles.size()) continue;

    staged[i].reset();  // a later entry of the same name replaces the earlier one
    Result<std::unique_ptr<StagedFile>> file = stage(folder, kADBFiles[i]);
    if (!file) return file.error();
    StagedFile& out = *file.value();
    const Status copied =
        zip.extract(entry, [&](const char* data, size_t size) { return out.write(data, size); });
    if (copied) return copied;
    staged[i] = std::move(file).value();
    ++count;
  }

  const int wanted = static_cast<int>(kADBFiles.size());
  if (count < wanted) {
    return Error{"adb files not found in archive (" + std::to_string(count) + "/" +
                 std::to_string(wanted) + ")"};
  }
  // Enough entries, but a repeated name can hide a missing one.
  for (size_t i = 0; i < kADBFiles.size(); ++i) {
    if (!staged[i]) return Error{std::string(kADBFiles[i]) + " not found in archive"};
  }
  for (size_t i = 0; i < kADBFiles.size(); ++i) {
    if (Status s = staged[i]->putInPlace()) {
      while (i-- > 0) staged[i]->withdraw();
      return s;
    }
  }
  return {};
}

Status extractADBFiles(const std::string& archivePath, const std::string& folder) {
  auto opened = ZipReader::open(archivePath);
  if (!opened) return opened.error();
  return extractADBFiles(*opened.value(), folder, stageWithStream);
}

}  // namespace ta
