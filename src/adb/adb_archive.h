// Taking adb's three files out of the Platform-Tools archive.
#pragma once

#include <string>

#include "platform/result.h"

namespace ta {

// Extracts "adb.exe", "AdbWinApi.dll" and "AdbWinUsbApi.dll" (matched by the last element of
// the entry name, case-sensitive) flat into `folder`. All or nothing: the files are written
// under temporary names and moved into place only when all three are complete, "adb.exe"
// last, so a present "adb.exe" always means a complete set. Paths are UTF-8.
Status extractADBFiles(const std::string& archivePath, const std::string& folder);

}  // namespace ta
