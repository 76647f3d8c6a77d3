/*
 * Decodes and encodes UTF-8 by hand, and builds the trimming, splitting and case helpers on plain
 * byte strings. decodeUtf8 is the base of both white-space scans: spaceAt looks forward for
 * trimSpace and splitFields, and trailingSpaceStart looks backward for trimSpace. No state is kept
 * between calls. The string_view results of trimSpace and splitLines point into the caller's text,
 * which must outlive them; splitFields copies.
 */
#include "platform/text.h"

namespace ta {

bool isSpace(char32_t c) {
  switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// `pos` must be below s.size(), since the first byte is read unchecked. The length is at least 1
// even for a bad byte, so a loop that adds it always moves on.
Utf8Char decodeUtf8(std::string_view s, size_t pos) {
  constexpr Utf8Char invalid{0xFFFD, 1};
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  size_t len;
  char32_t c;
  char32_t min;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so the range starts at 0xC2.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  // Must come before the loop, which reads len - 1 more bytes.
  if (pos + len > s.size()) return invalid;
  for (size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return invalid;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // `min` catches overlong forms: E0 80 AF gives 0x2F, below 0x800. F4 90 80 80 gives 0x110000,
  // past the last code point.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return invalid;
  return {c, len};
}

// The value is not checked, so the caller passes a valid code point. U+FFFD becomes EF BF BD.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Byte length of the white-space character at pos, or 0 when there is none.
size_t spaceAt(std::string_view s, size_t pos) {
  const Utf8Char ch = decodeUtf8(s, pos);
  // A stray byte decodes as U+FFFD, which is not white space.
  return isSpace(ch.value) ? ch.length : 0;
}

// Byte offset where a trailing run of white space begins.
size_t trailingSpaceStart(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last character (at most 4 bytes).
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    const Utf8Char ch = decodeUtf8(s, start);
    // The character must end exactly at `end`. In a space followed by a stray 0x80 the step back
    // reaches the space, whose length 1 falls short of 2, so the stray byte is kept.
    if (start + ch.length != end || !isSpace(ch.value)) break;
    end = start;
  }
  return end;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    const size_t n = spaceAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  s.remove_prefix(begin);
  return s.substr(0, trailingSpaceStart(s));
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without a further "\n" `end` is npos, and substr takes the rest.
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> splitFields(std::string_view s) {
  std::vector<std::string> fields;
  size_t pos = 0;
  // npos means that no field is open.
  size_t fieldStart = std::string_view::npos;
  while (pos < s.size()) {
    const size_t n = spaceAt(s, pos);
    if (n > 0) {
      if (fieldStart != std::string_view::npos) {
        fields.emplace_back(s.substr(fieldStart, pos - fieldStart));
        fieldStart = std::string_view::npos;
      }
      pos += n;
    } else {
      if (fieldStart == std::string_view::npos) fieldStart = pos;
      pos += decodeUtf8(s, pos).length;
    }
  }
  // A field that reaches the end of the text has no white space after it to close it.
  if (fieldStart != std::string_view::npos) fields.emplace_back(s.substr(fieldStart));
  return fields;
}

std::string toUpperASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string toLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  // Case mapping keeps the length, so unequal sizes settle it without making the two copies.
  return a.size() == b.size() && toLowerASCII(a) == toLowerASCII(b);
}

}  // namespace ta
