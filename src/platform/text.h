// Small UTF-8 text helpers shared by every subsystem. Portable: no platform headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ta {

// True for the ASCII blanks (space, \t, \n, \v, \f, \r) and Unicode white space
// (U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool isSpace(char32_t c);

// Decodes one UTF-8 character at `pos`. Returns the character and its byte length;
// a byte that does not start a valid sequence gives U+FFFD with length 1.
struct Utf8Char {
  char32_t value;
  size_t length;
};
Utf8Char decodeUtf8(std::string_view s, size_t pos);
void appendUtf8(std::string& out, char32_t c);

// Removes leading and trailing white space (isSpace). Inner text is kept byte for byte.
std::string_view trimSpace(std::string_view s);

// The lines of a text, split at "\n" (a "\r" before it stays on the line); a text ending in
// "\n" has no empty last line.
std::vector<std::string_view> splitLines(std::string_view text);

// Splits at runs of white space (isSpace); no empty fields, no quoting.
std::vector<std::string> splitFields(std::string_view s);

// ASCII-only case mapping; other bytes are kept.
std::string toUpperASCII(std::string_view s);
std::string toLowerASCII(std::string_view s);
bool equalFoldASCII(std::string_view a, std::string_view b);

}  // namespace ta
