// Windows only. The file-system operations the downloads and the adb set-up need. Paths are
// UTF-8; error texts name the failing operation and the system's reason.
#pragma once

#include <chrono>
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

// The first `size` bytes of the file at `path` (fewer when it is shorter).
Result<std::string> readFileStart(const std::string& path, size_t size);

// How long a move into place keeps trying while another process holds the source or the
// target: on Windows a virus scanner or indexer opens a file just written for a moment, and a
// rename then fails with a sharing violation or access denied.
inline constexpr std::chrono::milliseconds kInUseRetryBound{5000};

// Moves the file `from` to `to`, replacing a file there, and returns once the move is on disk
// (write-through). While either file is in use (sharing violation, access denied, lock
// violation) it tries again, with a short pause that grows to a quarter of a second, until
// `bound` has passed; then the error says the file was still in use.
Status moveIntoPlace(const std::string& from, const std::string& to,
                     std::chrono::milliseconds bound = kInUseRetryBound);

// A file created new and exclusively under a unique name, open for writing and reading. Until
// keep() or keepAs() it is marked for deletion (its delete disposition is set), so the system
// deletes it when its handle closes: when the object goes, and when the process ends in any way
// (closed window, ExitProcess, TerminateProcess) while the file is still being written. While
// marked, the file cannot be opened again by name, by this process or another; it is read
// through the object. (The mark follows the creation, and keep() clears it before closing: a
// process that ends within those few instructions leaves the file.)
class TempFile {
 public:
  // Creates a file in `folder` named after `pattern`, whose one "*" becomes a random string;
  // another name is tried when the name is taken.
  static Result<TempFile> create(const std::string& folder, std::string_view pattern);

  TempFile(TempFile&& o) noexcept
      : file_(std::move(o.file_)),
        path_(std::exchange(o.path_, std::string())),
        marked_(std::exchange(o.marked_, false)) {}
  TempFile& operator=(TempFile&&) noexcept;
  ~TempFile();

  const std::string& path() const { return path_; }

  // Writes all of `size` bytes at the end of what was written.
  Status write(const char* data, size_t size);

  // The file's size, and a read of exactly `size` bytes at `offset` (false when fewer are
  // there or the read fails): for a file whose writing is done.
  Result<uint64_t> size() const;
  bool readAt(uint64_t offset, char* buf, size_t size) const;

  // Clears the mark and closes the file, which now outlives the process; returns its path.
  // The caller deletes it (another process, adb, may open it from now on).
  Result<std::string> keep();

  // Writes the file through to the disk, keep()s it, then moves it to `path`, replacing a file
  // there (moveIntoPlace, which waits out a scanner that holds either file). So a power cut
  // after the move cannot leave `path` empty or short. On failure the file is deleted.
  Status keepAs(const std::string& path);

 private:
  TempFile(UniqueFile file, std::string path, bool marked)
      : file_(std::move(file)), path_(std::move(path)), marked_(marked) {}
  void discard();

  UniqueFile file_;
  std::string path_;
  bool marked_ = false;  // the system deletes the file when its handle closes
};

}  // namespace ta
