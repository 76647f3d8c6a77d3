#include "model/access_keys.h"

#include <algorithm>
#include <cstdint>

namespace ta {
namespace {

struct Letter {
  char32_t code;
  size_t size;  // bytes
};

// The UTF-8 character at `at`; a broken sequence reads as one byte U+FFFD.
Letter decodeAt(const std::string& s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b = byte(at);
  size_t size = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (size == 0 || at + size > s.size()) return {0xFFFD, 1};
  char32_t c = size == 1 ? b : b & (0x7F >> size);
  for (size_t i = 1; i < size; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  return {c, size};
}

// The lower case of a letter with two cases (Latin, Latin-1, Latin Extended-A, Cyrillic), or 0
// for any other character. The Turkish dotted and dotless i are left out: their case pairs
// depend on the keyboard's language.
char32_t casedLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 'a' && c <= 'z') return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c;
  if ((c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14A && c <= 0x177))
    return c | 1;  // upper case even, lower case odd
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1) ? c + 1 : c;  // upper case odd, lower case even
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x430 && c <= 0x44F) return c;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x450 && c <= 0x45F) return c;
  if (c >= 0x460 && c <= 0x4FF && !(c >= 0x482 && c <= 0x489)) return c | 1;
  return 0;
}

}  // namespace

std::vector<std::optional<size_t>> chooseAccessKeys(const std::vector<std::string>& captions) {
  std::vector<char32_t> taken;
  std::vector<std::optional<size_t>> keys;
  for (const std::string& caption : captions) {
    std::optional<size_t> key;
    for (size_t at = 0; at < caption.size();) {
      const Letter l = decodeAt(caption, at);
      const char32_t lower = casedLower(l.code);
      if (lower != 0 && std::find(taken.begin(), taken.end(), lower) == taken.end()) {
        key = at;
        taken.push_back(lower);
        break;
      }
      at += l.size;
    }
    keys.push_back(key);
  }
  return keys;
}

std::string withAccessKey(const std::string& caption, std::optional<size_t> key) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (key && i == *key) out += '&';
    if (caption[i] == '&') out += '&';
    out += caption[i];
  }
  return out;
}

}  // namespace ta
