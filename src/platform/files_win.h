// Windows only. The file-system operations the downloads and the adb set-up need. Paths are
// UTF-8; error texts name the failing operation and the system's reason.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/handle_win.h"
#include "platform/result.h"

namespace ta {

// The user's temporary directory as the system reports it (GetTempPathW: TMP, TEMP, ...),
// without a trailing separator.
Result<std::string> tempDirectory();

// The full path of the running executable.
Result<std::string> executablePath();

// `path` up to its last "\" or "/" (empty when it has none).
std::string parentFolder(std::string_view path);

// `folder` and `name` joined with one "\".
std::string joinPath(std::string_view folder, std::string_view name);

// True when the file-status query on `path` succeeds; any failure counts as absent.
bool pathExists(const std::string& path);

// Creates `folder` with any missing parents. An existing folder is no failure.
Status createFolders(const std::string& folder);

// Deletes a file; the result says whether it went.
bool deleteFile(const std::string& path);

// A file created new and exclusively under a unique name. It is deleted when the object goes
// without keep() having been called, so a failure anywhere cannot leave a partial file.
class TempFile {
 public:
  // Creates a file in `folder` named after `pattern`, whose one "*" becomes a random string;
  // another name is tried when the name is taken.
  static Result<TempFile> create(const std::string& folder, std::string_view pattern);

  TempFile(TempFile&& o) noexcept
      : file_(std::move(o.file_)), path_(std::exchange(o.path_, std::string())) {}
  TempFile& operator=(TempFile&&) noexcept;
  ~TempFile();

  const std::string& path() const { return path_; }

  // Writes all of `size` bytes.
  Status write(const char* data, size_t size);

  // Closes the file and hands it over to the caller, who deletes it; returns its path.
  std::string keep();

 private:
  TempFile(UniqueFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  void discard();

  UniqueFile file_;
  std::string path_;
};

}  // namespace ta
