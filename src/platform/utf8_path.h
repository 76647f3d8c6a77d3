// File-system paths from the program's UTF-8 text. Portable.
#pragma once

#include <filesystem>
#include <string_view>

namespace ta {

// A std::filesystem path from UTF-8 text. On Windows a path built from std::string is read in
// the ANSI code page, so non-ASCII folder names would go wrong without this. Bytes that are no
// UTF-8 become U+FFFD, so such a path names no file instead of throwing on the conversion to
// UTF-16.
std::filesystem::path pathFromUTF8(std::string_view utf8);

}  // namespace ta
