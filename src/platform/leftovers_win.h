// Windows only. Sweeping away the temporary files that an earlier run of the program left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ta {

// Deletes each file directly in `folder` (UTF-8) whose whole name matches one of `patterns`
// (matchesNamePattern) and that was created and last written before `before` (a file time:
// 100 ns since 1601), unless a process holds it open: a file in use stays, as does one that
// cannot be deleted, without a word. Never looks into a sub-folder, and never touches a folder
// or a link (a reparse point) whatever its name. Returns the names it deleted.
std::vector<std::string> sweepLeftovers(const std::string& folder,
                                        const std::vector<std::string_view>& patterns,
                                        uint64_t before);

// When this process started, as a file time: whatever the program itself creates is younger.
uint64_t processStartFileTime();

}  // namespace ta
