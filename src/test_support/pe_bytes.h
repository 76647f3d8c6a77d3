// Test helper: the start of a Windows program image, as much of it as the adb set's check reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace ta::test {

// An "MZ" header whose offset field points at `signatureAt`, where "PE\0\0" and a zeroed file
// header follow; `size` bytes in all (at least enough for those).
inline std::string peImageBytes(size_t signatureAt = 0x80, size_t size = 0x200) {
  std::string out(std::max(size, signatureAt + 24), '\0');
  out[0] = 'M';
  out[1] = 'Z';
  for (size_t i = 0; i < 4; ++i) out[0x3C + i] = static_cast<char>((signatureAt >> (8 * i)) & 0xFF);
  out.replace(signatureAt, 4, std::string("PE\0\0", 4));
  return out;
}

}  // namespace ta::test
