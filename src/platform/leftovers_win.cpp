#include "platform/leftovers_win.h"

#include <windows.h>

#include "platform/handle_win.h"
#include "platform/name_pattern.h"
#include "platform/text_win.h"

namespace ta {
namespace {

uint64_t asNumber(FILETIME t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool matchesAny(std::string_view name, const std::vector<std::string_view>& patterns) {
  for (std::string_view p : patterns)
    if (matchesNamePattern(name, p)) return true;
  return false;
}

// Opened for deletion without sharing: the open fails with a sharing violation while any other
// handle to the file is open (for reading, writing or deleting, with or without share-delete),
// so a file in use is never pulled from under its user. The link itself is opened, never what it
// points to; and the entry may have been replaced since it was listed, so it is looked at again.
bool deleteIfUnused(const std::wstring& path) {
  const UniqueFile file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  // Deleted as the handle closes, below.
  return SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

}  // namespace

std::vector<std::string> sweepLeftovers(const std::string& folder,
                                        const std::vector<std::string_view>& patterns,
                                        uint64_t before) {
  std::vector<std::string> deleted;
  const std::wstring wideFolder = widen(folder);
  WIN32_FIND_DATAW entry;
  // Every name, matched here against the long name only: the system's own matching would also
  // take a name whose short (8.3) form matches, such as "act_12~1.apk" for "act_1234.apkx".
  const HANDLE found = FindFirstFileExW((wideFolder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (found == INVALID_HANDLE_VALUE) return deleted;
  do {
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    const std::string name = narrow(entry.cFileName);
    if (!matchesAny(name, patterns)) continue;
    // A file this run made (a component that adb is about to read, say) is no leftover.
    if (asNumber(entry.ftCreationTime) >= before || asNumber(entry.ftLastWriteTime) >= before)
      continue;
    if (deleteIfUnused(wideFolder + L"\\" + entry.cFileName)) deleted.push_back(name);
  } while (FindNextFileW(found, &entry));
  FindClose(found);
  return deleted;
}

uint64_t processStartFileTime() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return asNumber(created);
}

}  // namespace ta
