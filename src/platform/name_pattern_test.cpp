/*
 * Runs a table of names, patterns and expected results through matchesNamePattern in one loop. The
 * matching rows include stars that stand for nothing, and the look-alikes differ from a match by
 * little, such as letter case or one extra character at an end.
 */
#include "platform/name_pattern.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(NamePattern, MatchesTheWholeNameWithOneStarAndNothingAlike) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"act_k3x9q0a1b2c3.apk", "act_*.apk", true},
      {"act_.apk", "act_*.apk", true},
      {"adbtools_k3x9q0a1b2c3.zip", "adbtools_*.zip", true},
      {"adb.exe.0123456789abcdef.part", "*.part", true},
      {"AdbWinApi.dll.k3x9q0a1b2c3.part", "*.part", true},
      {".part", "*.part", true},
      // look-alikes
      {"act_k3x9.apk.bak", "act_*.apk", false},
      {"xact_k3x9.apk", "act_*.apk", false},
      {"act_k3x9.apkx", "act_*.apk", false},
      {"act-k3x9.apk", "act_*.apk", false},
      {"ACT_K3X9.APK", "act_*.apk", false},
      {"act_.ap", "act_*.apk", false},
      {"act_apk", "act_*.apk", false},  // head and tail may not overlap
      {"adbtools.zip", "adbtools_*.zip", false},
      {"adbtools_1.zip.part.txt", "*.part", false},
      {"part", "*.part", false},
      {"x.PART", "*.part", false},
      {"adb.exe", "adb.exe", true},
      {"adb.exe ", "adb.exe", false},
      {"", "*", true},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure; the printed pair tells
  // which row failed, as they all share this line.
  for (const Case& c : cases)
    EXPECT_EQ(matchesNamePattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

}  // namespace
}  // namespace ta
