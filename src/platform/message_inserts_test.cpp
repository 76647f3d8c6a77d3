#include "platform/message_inserts.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(MessageInserts, EveryInsertSequenceIsFilledAndNoOtherTextChanges) {
  const std::string path =
      "C:\\Users\\J\xC3\xBCrgen\\AppData\\Local\\Temp\\TirvaActivator_v1.6\\adb.exe";
  struct Case {
    const char* message;
    std::string subject;
    std::string want;
  } cases[] = {
      // Texts the system gives for a start that fails (Wine's, then Windows').
      {"Bad EXE format for %1.", path, "Bad EXE format for " + path + "."},
      {"%1 is not a valid Win32 application.", path, path + " is not a valid Win32 application."},
      {"This version of %1 is not compatible with the version of Windows you're running.", "a.exe",
       "This version of a.exe is not compatible with the version of Windows you're running."},
      // Without a subject, and inserts the program has no value for.
      {"Bad EXE format for %1.", "", "Bad EXE format for \xE2\x80\xA6."},
      {"Insert %2 (Volume Serial Number: %3) into drive %1.",
       "D:", "Insert \xE2\x80\xA6 (Volume Serial Number: \xE2\x80\xA6) into drive D:."},
      // Inserts with a format, two-digit numbers, "%0", and at the very end.
      {"%1!s! failed", "x", "x failed"},
      {"a %12 b", "x", "a \xE2\x80\xA6 b"},
      {"a %123 b", "x",
       "a \xE2\x80\xA6"
       "3 b"},
      {"no line break%0", "x", "no line break"},
      {"ends with %1", "x", "ends with x"},
      // A "%" that starts no insert stays, and so does a subject that holds one.
      {"100% sure, %% and %n and %", "x", "100% sure, %% and %n and %"},
      {"open %1", "C:\\50%1off\\a.apk", "open C:\\50%1off\\a.apk"},
      {"unclosed %1!s", "x", "unclosed x!s"},
      {"", "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fillInserts(c.message, c.subject), c.want) << c.message;
}

}  // namespace
}  // namespace ta
