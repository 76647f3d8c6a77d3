/*
 * Walks the trimmed ID one decoded character at a time, testing byte offsets in the input, not the
 * growing output, for dashes.
 */
#include "device/format_id.h"

#include "platform/text.h"

namespace ta {

std::string formatID(std::string_view id) {
  const std::string_view text = trimSpace(id);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char ch = decodeUtf8(text, pos);
    if (pos > 0 && pos % 4 == 0) out += '-';
    appendUtf8(out, ch.value);
    pos += ch.length;
  }
  return out;
}

}  // namespace ta
