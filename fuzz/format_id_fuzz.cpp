// formatID on arbitrary bytes: the dashes it adds are the only change to the trimmed text
// (besides U+FFFD for invalid bytes), never lead or trail, and group plain IDs in fours.
#include <cstdint>
#include <string>
#include <string_view>

#include "device/format_id.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

// Length of the well-formed UTF-8 sequence at `pos` by the Unicode standard's table of
// well-formed byte sequences, or 0. Written apart from the program's decoder on purpose.
size_t wellFormedLength(std::string_view s, size_t pos) {
  const auto at = [&](size_t i) -> int {
    return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) : -1;
  };
  const auto in = [](int b, int lo, int hi) { return b >= lo && b <= hi; };
  const int b0 = at(0);
  if (in(b0, 0x00, 0x7F)) return 1;
  if (in(b0, 0xC2, 0xDF)) return in(at(1), 0x80, 0xBF) ? 2 : 0;
  int lo = 0x80, hi = 0xBF;  // range of the second byte
  size_t len = 0;
  if (b0 == 0xE0) {
    lo = 0xA0, len = 3;
  } else if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) {
    len = 3;
  } else if (b0 == 0xED) {
    hi = 0x9F, len = 3;
  } else if (b0 == 0xF0) {
    lo = 0x90, len = 4;
  } else if (in(b0, 0xF1, 0xF3)) {
    len = 4;
  } else if (b0 == 0xF4) {
    hi = 0x8F, len = 4;
  } else {
    return 0;
  }
  if (!in(at(1), lo, hi)) return 0;
  for (size_t i = 2; i < len; ++i) {
    if (!in(at(i), 0x80, 0xBF)) return 0;
  }
  return len;
}

// Each byte that does not begin a well-formed sequence becomes one U+FFFD.
std::string replaceInvalid(std::string_view s) {
  std::string out;
  for (size_t pos = 0; pos < s.size();) {
    const size_t n = wellFormedLength(s, pos);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++pos;
    } else {
      out += s.substr(pos, n);
      pos += n;
    }
  }
  return out;
}

std::string withoutDashes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '-') out += c;
  }
  return out;
}

bool plainASCII(std::string_view s) {
  for (char c : s) {
    if (c <= ' ' || c > '~' || c == '-') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view id(reinterpret_cast<const char*>(data), size);
  const std::string shown = ta::formatID(id);
  const std::string expected = replaceInvalid(ta::trimSpace(id));

  FUZZ_CHECK(withoutDashes(shown) == withoutDashes(expected));
  if (!shown.empty()) {
    FUZZ_CHECK(shown.front() != '-' || expected.front() == '-');
    FUZZ_CHECK(shown.back() != '-' || expected.back() == '-');
  }
  if (plainASCII(expected)) {
    std::string grouped;
    for (size_t i = 0; i < expected.size(); i += 4) {
      if (i > 0) grouped += '-';
      grouped += expected.substr(i, 4);
    }
    FUZZ_CHECK(shown == grouped);
  }
  return 0;
}
