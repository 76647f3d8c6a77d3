// Taking adb's three files out of the Platform-Tools archive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "adb/zip_reader.h"
#include "platform/result.h"

namespace ta {

// One of the files being extracted: written under a temporary name in the destination folder,
// then put in place under its final name. One not put in place is removed when the object goes.
class StagedFile {
 public:
  virtual ~StagedFile() = default;
  virtual Status write(const char* data, size_t size) = 0;
  // Closes the complete file and moves it to its final name, replacing a file there.
  virtual Status putInPlace() = 0;
  // Removes the file put in place (when a later file of the set could not follow it).
  virtual void withdraw() = 0;
};

// Creates the staged file for `name`, one of the three, in `folder` (UTF-8 paths). The program
// stages in files that the system deletes should the process end on the way (unpackADBSet in
// provisioning_win.h).
using StageFile = std::function<Result<std::unique_ptr<StagedFile>>(const std::string& folder,
                                                                    std::string_view name)>;

// Extracts "adb.exe", "AdbWinApi.dll" and "AdbWinUsbApi.dll" (matched by the last element of
// the entry name, case-sensitive) flat into `folder`. All or nothing: the files are staged under
// temporary names and put in place only when all three are complete, "adb.exe" last; when one
// cannot be put in place, those put in place before it are removed again. So a present
// "adb.exe" from this set always means a complete set, and a failure leaves none of it (unless
// even the removal is refused: then the set lacks its "adb.exe" and counts as incomplete).
Status extractADBFiles(ZipReader& zip, const std::string& folder, const StageFile& stage);

}  // namespace ta
