// File-system paths from the program's UTF-8 text. Portable.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ta {

// A std::filesystem path from UTF-8 text. On Windows a path built from std::string is read in
// the ANSI code page, so non-ASCII folder names would go wrong without this.
inline std::filesystem::path pathFromUTF8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace ta
