// What makes a folder's adb set usable: its three files, and an "adb.exe" that is a program.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ta {

// adb and the two libraries it loads from its own folder, in the order they are put in place:
// "adb.exe" last.
inline constexpr std::array<std::string_view, 3> kADBFiles = {"AdbWinApi.dll", "AdbWinUsbApi.dll",
                                                              "adb.exe"};

// The bytes at the start of a file that isPEImage looks at, at most.
inline constexpr size_t kPEHeadSize = 4096;

// True when `head`, the start of a file, begins a Windows program image: the "MZ" header and,
// at the offset it gives, the "PE\0\0" signature followed by room for the file header. An empty
// or cut-off file, or one of zeros (a power cut before the data reached the disk), is none.
bool isPEImage(std::string_view head);

}  // namespace ta
