#include "adb/adb_archive.h"

#include <array>
#include <string>

#include "adb/adb_set.h"

namespace ta {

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
    const std::string share = std::to_string(count) + "/" + std::to_string(wanted);
    return Error{"adb files not found in archive (" + share + ")", Fault::ZipNoADBFiles, 0, share};
  }
  // Enough entries, but a repeated name can hide a missing one.
  for (size_t i = 0; i < kADBFiles.size(); ++i) {
    if (!staged[i]) {
      const std::string name(kADBFiles[i]);
      return Error{name + " not found in archive", Fault::ZipNoADBFile, 0, name};
    }
  }
  for (size_t i = 0; i < kADBFiles.size(); ++i) {
    if (Status s = staged[i]->putInPlace()) {
      while (i-- > 0) staged[i]->withdraw();
      return s;
    }
  }
  return {};
}

}  // namespace ta
