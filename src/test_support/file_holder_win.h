// Windows only, tests only. Another process that holds a file open without share-delete, as a
// virus scanner does with a file just written: the file cannot be renamed, replaced or deleted
// until it lets go. file_holder_child.exe, beside the test program, does the holding.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/handle_win.h"

namespace ta::test {

class FileHolder {
 public:
  // Returns once the file is held: for `hold`, or until the object goes when none is given.
  // Fails the current test (and holds nothing) when the helper cannot start or open the file.
  FileHolder(const std::string& path, std::optional<std::chrono::milliseconds> hold);
  ~FileHolder();  // ends the helper, which lets go of the file
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  bool holding() const { return static_cast<bool>(process_); }

 private:
  UniqueHandle process_;
};

}  // namespace ta::test
