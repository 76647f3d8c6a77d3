/*
 * Recognises a Windows image from its first bytes, following the MZ header's offset to the
 * signature.
 */
#include "adb/adb_set.h"

#include <cstdint>

namespace ta {

bool isPEImage(std::string_view head) {
  constexpr size_t kNewHeaderOffsetAt = 0x3C;  // e_lfanew in the MZ header
  constexpr size_t kFileHeaderSize = 20;       // follows the signature
  if (head.size() < kNewHeaderOffsetAt + 4 || head.substr(0, 2) != "MZ") return false;
  uint64_t at = 0;
  for (size_t i = 0; i < 4; ++i)
    at |= uint64_t{static_cast<unsigned char>(head[kNewHeaderOffsetAt + i])} << (8 * i);
  // The sum is 64-bit, so an offset of 0xFFFFFFFF cannot wrap round and pass.
  if (at + 4 + kFileHeaderSize > head.size()) return false;
  return head.substr(at, 4) == std::string_view("PE\0\0", 4);
}

}  // namespace ta
