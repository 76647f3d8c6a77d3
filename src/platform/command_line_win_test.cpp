/*
 * Checks command lines by round trip: buildCommandLine joins a program path and arguments,
 * systemSplit has Windows split the line again, and the result must equal the input. The exact
 * quoting is not compared here, only what a receiving program would get.
 */
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/text_win.h"

namespace ta {
namespace {

// What the system's own parser makes of a command line.
std::vector<std::string> systemSplit(const std::string& line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(widen(line).c_str(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(narrow(argv[i]));
  // The parser returns the pointers and strings as one block, so a single LocalFree releases them,
  // after narrow has made the copies.
  LocalFree(argv);
  return out;
}

TEST(CommandLineWin, SystemParserGetsBackTheExactArguments) {
  using Args = std::vector<std::string>;
  const Args lists[] = {
      {"devices"},
      {"-s", "SER 1", "shell", "settings", "get", "secure", "android_id"},
      {""},
      {"", "", "x", ""},
      {"a\" \"b"},
      {"\\\\\""},
      {"x\\"},
      {"x\\\\", "\\"},
      {"\"", "\"\"", "\\\"", "a\\\\\\\"b"},
      {"tab\there", " lead", "trail ", "  "},
      {"C:\\Program Files\\dir\\", "C:\\dir\\file.apk"},
      {"Қазақ", "中文 текст", "Ünïcödé\\"},
      {"install", "-r", "C:\\Users\\Ана Łoś\\AppData\\Local\\Temp\\act_1.apk"},
      {"& | < > ^ % ! ;", "$(x) `y`"},
  };
  const std::string program = "C:\\Users\\A B\\Łoś 中\\adb.exe";
  for (const Args& args : lists) {
    const Result<std::string> line = buildCommandLine(program, args);
    ASSERT_TRUE(line.ok());
    Args expected = args;
    // The parser returns the program as element 0, so {"devices"} must come back as two strings.
    expected.insert(expected.begin(), program);
    EXPECT_EQ(systemSplit(line.value()), expected) << line.value();
  }
}

}  // namespace
}  // namespace ta
