// Windows only, tests only. A fresh empty folder under the system's temporary directory that is
// removed with its contents (files and sub-folders) when the object goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ta::test {

class FreshFolder {
 public:
  FreshFolder();
  ~FreshFolder();
  FreshFolder(const FreshFolder&) = delete;
  FreshFolder& operator=(const FreshFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The names of the entries directly inside `folder` ("." and ".." left out), sorted.
std::vector<std::string> folderEntries(const std::string& folder);

// Writes `data` to `path`, replacing it; true on success.
bool writeWholeFile(const std::string& path, const std::string& data);

// The whole content of `path`, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// Points TMP and TEMP of this process at `folder` (GetTempPathW reads them) while the object
// lives, and restores the old values after.
class TempDirOverride {
 public:
  explicit TempDirOverride(const std::string& folder);
  ~TempDirOverride();
  TempDirOverride(const TempDirOverride&) = delete;
  TempDirOverride& operator=(const TempDirOverride&) = delete;

 private:
  std::optional<std::wstring> oldTmp_, oldTemp_;
};

}  // namespace ta::test
