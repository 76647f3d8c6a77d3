/*
 * Checks the text helpers with literal byte strings, chiefly at the edges: Unicode blanks, broken
 * UTF-8, empty input and non-ASCII letters. Each test calls the functions directly and shares no
 * data with the others.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(Text, TrimRemovesAsciiAndUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\n\n  abc  \r\n", "abc"},
      {"a b\r\nc", "a b\r\nc"},  // inner white space stays
      {"\xC2\xA0"
       "x\xE3\x80\x80",
       "x"},  // U+00A0 and U+3000
      {"\xE2\x80\xA8"
       "x\xE2\x80\x8A",
       "x"},  // U+2028 and U+200A
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},               // U+200B is not white space
      {"x\xFF", "x\xFF"},  // invalid bytes are kept
      {"\xC2"
       " x",
       "\xC2"
       " x"},  // a broken sequence is not space
      {"\xD0\x9F\xD1\x80\xD0\xB8 ", "\xD0\x9F\xD1\x80\xD0\xB8"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
}

TEST(Text, SplitFieldsAtRunsOfWhiteSpace) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitFields(""), V{});
  EXPECT_EQ(splitFields(" \t\n "), V{});
  EXPECT_EQ(splitFields("  install -r\t\t{apk}\r\n"), (V{"install", "-r", "{apk}"}));
  // The literal is cut after each escape because a hex escape takes in every hex digit that
  // follows, and "b" and "c" are hex digits.
  EXPECT_EQ(splitFields("a\xE3\x80\x80"
                        "b\xC2\x85"
                        "c"),
            (V{"a", "b", "c"}));
  EXPECT_EQ(splitFields("\"quoted word\""), (V{"\"quoted", "word\""}));  // no quoting
  // Both bytes decode as U+FFFD, but the field is cut from the input itself, so the original bytes
  // come back.
  EXPECT_EQ(splitFields("\xFF\xFE"), (V{"\xFF\xFE"}));
}

TEST(Text, DecodeUtf8RejectsOverlongSurrogatesAndTruncation) {
  EXPECT_EQ(decodeUtf8("\xE2\x82\xAC", 0).value, U'\u20AC');
  EXPECT_EQ(decodeUtf8("\xF0\x9F\x98\x80", 0).length, 4u);
  // In order: an overlong "/", the surrogate U+D800, a three-byte character cut short, a lead byte
  // above 0xF4, and a lone continuation byte.
  for (std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF5\x80\x80\x80", "\x80"}) {
    const Utf8Char c = decodeUtf8(bad, 0);
    EXPECT_EQ(c.value, 0xFFFDu) << bad;
    // Length 1 even for the longer sequences: decoding resumes at the very next byte.
    EXPECT_EQ(c.length, 1u);
  }
}

TEST(Text, AsciiCaseHelpersLeaveOtherBytesAlone) {
  EXPECT_EQ(toUpperASCII("Failure [x] ü"), "FAILURE [X] ü");
  EXPECT_TRUE(equalFoldASCII("Uninstall_Steps", "uninstall_steps"));
  EXPECT_FALSE(equalFoldASCII("steps", "step"));
}

}  // namespace
}  // namespace ta
