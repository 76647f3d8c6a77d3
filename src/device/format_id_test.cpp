#include "device/format_id.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(FormatID, GroupsInFoursByByteOffset) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"0123456789abcdef", "0123-4567-89ab-cdef"},
      {" 0123456789ABCDEF\r\n", "0123-4567-89AB-CDEF"},
      {"", ""},
      {" \t\n", ""},
      {"abcd", "abcd"},
      {"abcde", "abcd-e"},
      {"0123456789abcde", "0123-4567-89ab-cde"},
      // "é" (2 bytes) at offsets 3..4 straddles the boundary: no "-", counting goes on in bytes.
      {"abc\xC3\xA9"
       "fgh"
       "ij",
       "abc\xC3\xA9"
       "fgh-ij"},
      // "é" starting exactly at offset 4 gets its "-".
      {"abcd\xC3\xA9"
       "fg",
       "abcd-\xC3\xA9"
       "fg"},
      // "€" (3 bytes) at offsets 2..4, then "x" at 5.
      {"ab\xE2\x82\xAC"
       "xyz",
       "ab\xE2\x82\xAC"
       "xyz"},
      // Invalid bytes become U+FFFD, still one byte each in the count.
      {"ab\xFF"
       "defg",
       "ab\xEF\xBF\xBD"
       "d-efg"},
      {"abc\xC3", "abc\xEF\xBF\xBD"},  // truncated sequence at the end
      {"abcd\x80xyz", "abcd-\xEF\xBF\xBDxyz"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatID(c.in), c.out) << "input: " << c.in;
}

}  // namespace
}  // namespace ta
