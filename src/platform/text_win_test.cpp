#include "platform/text_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <regex>
#include <string_view>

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

// The system's texts for the errors a start, a download or a file operation can meet. Some name
// the file the call was given with an insert ("Bad EXE format for %1." under Wine, "%1 is not a
// valid Win32 application." on Windows); none may show a placeholder. Wine's message table is
// not Windows': this checks Wine's texts, and fillInserts' own test holds Windows' wordings.
TEST(WinText, NoSystemTextShowsAnInsertPlaceholder) {
  const std::string path = "C:\\Users\\J\xC3\xBCrgen \xE5\xBC\xA0\xE4\xBC\x9F\\Temp\\adb.exe";
  const DWORD codes[] = {
      ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
      ERROR_LOCK_VIOLATION, ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, ERROR_ALREADY_EXISTS,
      ERROR_FILE_EXISTS, ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY,
      ERROR_WRONG_DISK, ERROR_NOT_ENOUGH_MEMORY,
      // what a start of a program that is no program, or cannot load, gives
      ERROR_BAD_EXE_FORMAT, ERROR_BAD_FORMAT, ERROR_EXE_MACHINE_TYPE_MISMATCH,
      ERROR_INVALID_EXE_SIGNATURE, ERROR_EXE_MARKED_INVALID, ERROR_ITERATED_DATA_EXCEEDS_64k,
      ERROR_INVALID_ORDINAL, ERROR_INVALID_STARTING_CODESEG, ERROR_INVALID_STACKSEG,
      ERROR_INVALID_MODULETYPE, ERROR_CHILD_NOT_COMPLETE, ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND,
      ERROR_DLL_NOT_FOUND, ERROR_INVALID_DLL, ERROR_DLL_INIT_FAILED};
  const std::regex placeholder("%[0-9]");
  int namingTheFile = 0;
  for (const DWORD code : codes) {
    SCOPED_TRACE(code);
    wchar_t raw[1024] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   raw, 1024, nullptr);
    const bool hasInsert = std::wstring_view(raw).find(L"%1") != std::wstring_view::npos;
    namingTheFile += hasInsert;
    const std::string text = systemErrorText(code, path);
    EXPECT_FALSE(std::regex_search(text, placeholder)) << text;
    if (hasInsert) {
      EXPECT_NE(text.find(path), std::string::npos) << text;
    }
    EXPECT_FALSE(std::regex_search(systemErrorText(code), placeholder)) << systemErrorText(code);
  }
  // The table holds texts with an insert, so the check above is not vacuous.
  EXPECT_GT(namingTheFile, 0);
  std::printf("%d of %zu system texts name the file\n", namingTheFile, std::size(codes));
}

}  // namespace
}  // namespace ta
