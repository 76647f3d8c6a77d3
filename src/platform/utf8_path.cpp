/*
 * Decodes and re-encodes the text character by character, so the u8string handed to
 * std::filesystem::path is well-formed UTF-8 whatever came in.
 */
#include "platform/utf8_path.h"

#include <string>

#include "platform/text.h"

namespace ta {

std::filesystem::path pathFromUTF8(std::string_view utf8) {
  std::string valid;
  valid.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Char c = decodeUtf8(utf8, i);
    appendUtf8(valid, c.value);
    i += c.length;
  }
  return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
}

}  // namespace ta
