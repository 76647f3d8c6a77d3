// Test helper: writes small ZIP archives in memory with zlib, so tests can shape every field
// the reader looks at (methods, data descriptors, names, comments, wrong CRCs).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ta::test {

struct ZipEntryInput {
  std::string name{};
  std::string data{};
  bool deflate = true;
  bool dataDescriptor = false;            // sizes and CRC after the data, zeros in the local header
  std::optional<uint32_t> crcOverride{};  // written instead of the real CRC-32
};

// The archive's bytes: local headers with data, central directory, end record and comment.
std::string buildZip(const std::vector<ZipEntryInput>& entries, const std::string& comment = "");

// Writes bytes to a file named by a UTF-8 path; false on failure.
bool writeFileUTF8(const std::string& utf8Path, const std::string& bytes);

// Reads a whole (small) file named by a UTF-8 path; nullopt when it cannot be read.
std::optional<std::string> readFileUTF8(const std::string& utf8Path);

// A fresh folder under the temporary directory with a non-ASCII name, removed with everything
// in it when the object goes. Each test makes its own.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` inside the folder, as UTF-8.
  std::string file(const std::string& name) const;
  std::string utf8() const;
  // Names of the files and folders directly inside, sorted.
  std::vector<std::string> list() const;

 private:
  std::filesystem::path path_;
};

}  // namespace ta::test
