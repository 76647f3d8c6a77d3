#include "platform/text_win.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(WinText, Utf8AndUtf16RoundTrip) {
  for (const char* s :
       {"", "adb.exe", "C:\\Users\\Ана Łoś\\AppData", "中文 Қазақ \xF0\x9F\x98\x80"})
    EXPECT_EQ(narrow(widen(s)), s);
  EXPECT_EQ(widen("Ä"), L"\u00C4");
}

TEST(WinText, SystemErrorTextIsReadableAndTrimmed) {
  const std::string text = systemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(systemErrorText(0x7FFF'FFF0), "error 2147483632");
}

}  // namespace
}  // namespace ta
