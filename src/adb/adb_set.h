// What makes a folder's adb set usable: its three files, each a Windows image.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ta {

// adb's program, the file the set is run by.
inline constexpr std::string_view kADBProgram = "adb.exe";

// adb and the two libraries it loads from its own folder, in the order they are put in place:
// the program last.
inline constexpr std::array<std::string_view, 3> kADBFiles = {"AdbWinApi.dll", "AdbWinUsbApi.dll",
                                                              kADBProgram};

// The bytes at the start of a file that isPEImage looks at, at most.
inline constexpr size_t kPEHeadSize = 4096;

// True when `head`, the start of a file, begins a Windows image (a program or a library): the
// "MZ" header and, at the offset it gives, the "PE\0\0" signature followed by room for the file
// header. An empty or cut-off file, or one of zeros (a power cut before the data reached the
// disk), is none.
bool isPEImage(std::string_view head);

}  // namespace ta
