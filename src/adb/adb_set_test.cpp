/*
 * Checks isPEImage with one table of heads: well-formed images, damaged copies of one, and bytes
 * that are no image.
 */
#include "adb/adb_set.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/pe_bytes.h"

namespace ta {
namespace {

using namespace std::string_literals;

TEST(ADBSet, OnlyAProgramImageCountsAsAdb) {
  const std::string good = test::peImageBytes();
  std::string badSignature = good;
  // The signature in `good` starts at 0x80, so this changes its second byte.
  badSignature[0x81] = 'X';
  std::string farOffset = good;
  // The four bytes give offset 0xFFFFFFFF; plus 24 in 32 bits that would wrap to 23 and pass the
  // size check.
  farOffset[0x3C] = '\xFF';
  farOffset[0x3D] = '\xFF';
  farOffset[0x3E] = '\xFF';
  farOffset[0x3F] = '\xFF';
  // Two sizes sit at the limit: 0x40 + 24 bytes just hold the signature and file header, 0x80 + 23
  // is one byte short.
  const struct {
    const char* name;
    std::string head;
    bool program;
  } cases[] = {
      {"an image", good, true},
      {"the signature right after the MZ header", test::peImageBytes(0x40, 0x40 + 24), true},
      {"the signature late in the head", test::peImageBytes(4000, 4096), true},
      {"empty", "", false},
      {"zeros, as after a power cut", std::string(4096, '\0'), false},
      {"text", "this is not a program\r\n", false},
      {"MZ alone", "MZ", false},
      {"cut off before the offset field", good.substr(0, 0x3E), false},
      {"cut off inside the file header", good.substr(0, 0x80 + 23), false},
      {"another signature", badSignature, false},
      {"an offset beyond the head", farOffset, false},
      {"an old DOS program",
       "MZ"s + std::string(0x3A, '\0') + "\x40\0\0\0NE\0\0"s + std::string(64, '\0'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPEImage(c.head), c.program) << c.name;
}

}  // namespace
}  // namespace ta
