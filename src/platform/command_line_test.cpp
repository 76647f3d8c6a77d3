/*
 * Pins the exact text that quoteArgument and buildCommandLine produce, by comparing strings
 * without asking a Windows parser. The first test covers one argument at a time, the second how
 * the path and arguments are joined, the third the inputs that must give an error instead of a
 * line.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(CommandLine, QuotesOnlyWhatTheParsersWouldSplitOrUnescape) {
  // The empty argument needs its quotes: without them it would vanish from the line and later
  // arguments would move up.
  struct Case {
    std::string arg, quoted;
  } cases[] = {
      {"devices", "devices"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a\nb", "\"a\nb\""},
      {"C:\\dir\\", "C:\\dir\\"},              // no quote around it: backslashes are literal
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // trailing run doubled before the closing quote
      {"a\"b", "\"a\\\"b\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},    // one backslash before a quote becomes three
      {"\\\\\"", "\"\\\\\\\\\\\"\""},  // \\" -> two doubled, then \"
      {"a\" \"b", "\"a\\\" \\\"b\""},
      {"x\\", "x\\"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"Қазақ 中文", "\"Қазақ 中文\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteArgument(c.arg), c.quoted) << c.arg;
}

TEST(CommandLine, PathIsAlwaysQuotedAndArgumentsFollowInOrder) {
  const Result<std::string> line =
      buildCommandLine("C:\\Users\\A B\\adb.exe", {"-s", "SER 1", "shell", ""});
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(line.value(), "\"C:\\Users\\A B\\adb.exe\" -s \"SER 1\" shell \"\"");
  EXPECT_EQ(buildCommandLine("adb.exe", {}).value(), "\"adb.exe\"");
}

TEST(CommandLine, RefusesWhatCannotBePassedExactly) {
  using namespace std::string_literals;
  EXPECT_FALSE(buildCommandLine("", {}).ok());
  EXPECT_FALSE(buildCommandLine("C:\\a\"b.exe", {}).ok());
  // The s suffix keeps the NUL inside the string; a plain literal would end at C:\a and test a
  // valid path.
  EXPECT_FALSE(buildCommandLine("C:\\a\0b.exe"s, {}).ok());
  EXPECT_FALSE(buildCommandLine("adb.exe", {"ok", "a\0b"s}).ok());
}

}  // namespace
}  // namespace ta
