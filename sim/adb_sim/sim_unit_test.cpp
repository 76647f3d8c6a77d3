/*
 * Drives runCommand with configurations parsed from text or left at their defaults, and with a
 * fake file reader, so no adb, device or file is needed. Each test passes one UnitState through a
 * series of commands, and later expectations rely on what earlier commands left in it. Passing the
 * state through stateToJSON and parseState stands for the end of one adb process and the start of
 * the next.
 */
#include "sim_unit.h"

#include <gtest/gtest.h>

namespace ta::sim {
namespace {

bool fakeRead(const std::string& path, std::string& content) {
  // The path alone decides the outcome: "missing" cannot be read, "broken" has no package line and
  // is refused as invalid, and any other file holds com.x.wifi.
  if (path.find("missing") != std::string::npos) return false;
  content = path.find("broken") != std::string::npos ? "not an apk" : "PK\npackage=com.x.wifi\n";
  return true;
}

Answer run(const UnitConfig& c, UnitState& s, std::vector<std::string> args) {
  return runCommand(c, s, args, fakeRead);
}

TEST(SimUnit, InstallThenRemoveChangesTheUnitLikeARealOne) {
  UnitConfig c;
  UnitState s;
  EXPECT_EQ(run(c, s, {"-s", c.serial, "install", "-r", "C:\\T m p\\act_1.apk"}).out,
            "Performing Streamed Install\nSuccess\n");
  EXPECT_EQ(s.packages, std::set<std::string>{"com.x.wifi"});
  // Another file name but the same package, and no -r, so the install is refused.
  const Answer again = run(c, s, {"-s", c.serial, "install", "C:\\act_2.apk"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("Failure [INSTALL_FAILED_ALREADY_EXISTS"), std::string::npos);
  EXPECT_EQ(run(c, s, {"-s", c.serial, "shell", "settings", "put", "global", "k", "1"}).exitCode,
            0);
  EXPECT_EQ(run(c, s, {"-s", c.serial, "shell", "settings", "get", "global", "k"}).out, "1\n");
  EXPECT_EQ(run(c, s, {"-s", c.serial, "uninstall", "com.x.wifi"}).out, "Success\n");
  // The first removal took the package out of the state, so the same command now fails.
  EXPECT_EQ(run(c, s, {"-s", c.serial, "uninstall", "com.x.wifi"}).out,
            "Failure [DELETE_FAILED_INTERNAL_ERROR]\n");
  EXPECT_EQ(parseState(stateToJSON(s)).settings, s.settings);
}

TEST(SimUnit, AnswersAsAdbDoesForUnitsAndFiles) {
  // One line ends in CRLF and the others in LF, and the serial contains a blank; the parser must
  // cope with both.
  UnitConfig c = parseConfig("devices=two\r\nserial=A B\nandroid_id=fedcba9876543210\n");
  UnitState s;
  const Answer list = run(c, s, {"devices"});
  EXPECT_EQ(list.out, "List of devices attached\r\nA B\tdevice\r\nemulator-5554\tdevice\r\n\r\n");
  EXPECT_NE(list.err.find("* daemon started successfully"), std::string::npos);
  EXPECT_EQ(run(c, s, {"devices"}).err, "");  // the server runs from now on
  EXPECT_EQ(run(c, s, {"-s", "A B", "shell", "settings", "get", "secure", "android_id"}).out,
            "fedcba9876543210\n");
  const Answer wrong = run(c, s, {"-s", "X", "shell", "true"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.err, "error: device 'X' not found\n");
  EXPECT_NE(run(c, s, {"-s", "A B", "install", "missing.apk"}).err.find("failed to stat"),
            std::string::npos);
  EXPECT_NE(
      run(c, s, {"-s", "A B", "install", "broken.apk"}).err.find("INSTALL_FAILED_INVALID_APK"),
      std::string::npos);
  // The fake reader does supply this file, so the refusal comes from the check of its ending.
  EXPECT_EQ(run(c, s, {"-s", "A B", "install", "file.txt"}).exitCode, 1);

  // `s` is kept, with two listings already counted; a list of one stage still answers with that
  // stage.
  c = parseConfig("devices=unauthorized\nhang=android_id\n");
  EXPECT_EQ(run(c, s, {"devices"}).out,
            "List of devices attached\r\nR58N12ABCDE\tunauthorized\r\n\r\n");
  EXPECT_EQ(run(c, s, {"-s", c.serial, "shell", "true"}).err,
            "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb "
            "kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your "
            "device.\n");
  c = parseConfig("devices=offline\n");
  EXPECT_EQ(run(c, s, {"-s", c.serial, "shell", "true"}).err, "error: device offline\n");
  c = parseConfig("fail=install\nfail_text=adb: bad\\x00 apk\\\\x\\x7\n");
  const Answer failed = run(c, s, {"-s", c.serial, "install", "C:\\act_3.apk"});
  EXPECT_EQ(failed.exitCode, 1);
  // The length is given because the text holds a zero byte: 8 characters, the zero, then 9 more
  // make 18. The double backslash became one, and "\x7" stayed as written for want of a second
  // digit.
  EXPECT_EQ(failed.err, std::string("adb: bad\0 apk\\x\\x7", 18));
  c = parseConfig("hang=android_id\n");
  EXPECT_TRUE(run(c, s, {"-s", c.serial, "shell", "settings", "get", "secure", "android_id"}).hang);
}

// A unit that comes up while adb's server starts: successive `adb devices` list the stages in
// turn, the last one for good, and a command aimed at the unit meets it as last listed.
TEST(SimUnit, ListsItsStagesInTurnAndKeepsTheLastAcrossRuns) {
  const UnitConfig c = parseConfig("devices=connecting,authorizing,one\nserial=U1\n");
  UnitState s;
  const std::vector<std::string> idQuery{"-s",  "U1",     "shell",     "settings",
                                         "get", "secure", "android_id"};
  // Nothing has been listed yet, so the command meets the first stage.
  EXPECT_EQ(run(c, s, idQuery).err, "adb: device still connecting\n");
  EXPECT_EQ(run(c, s, {"devices"}).out, "List of devices attached\r\nU1\tconnecting\r\n\r\n");
  s = parseState(stateToJSON(s));  // each adb call is a process of its own
  EXPECT_EQ(run(c, s, {"devices"}).out, "List of devices attached\r\nU1\tauthorizing\r\n\r\n");
  const Answer authorizing = run(c, s, idQuery);
  EXPECT_EQ(authorizing.exitCode, 1);
  EXPECT_EQ(authorizing.err, "adb: device still authorizing\n");
  // The third listing reaches the last stage, index 2; the fourth would be index 3 and is held at
  // 2.
  for (int i = 0; i < 2; ++i) {
    s = parseState(stateToJSON(s));
    EXPECT_EQ(run(c, s, {"devices"}).out, "List of devices attached\r\nU1\tdevice\r\n\r\n");
  }
  EXPECT_EQ(run(c, s, idQuery).out, "0123456789abcdef\n");

  const UnitConfig offline = parseConfig("devices=offline\n");
  UnitState fresh;
  EXPECT_EQ(run(offline, fresh, {"devices"}).out,
            "List of devices attached\r\nR58N12ABCDE\toffline\r\n\r\n");
  // A single listing is enough here: the command sees the stage that listing showed.
  EXPECT_EQ(run(offline, fresh, {"-s", "R58N12ABCDE", "shell", "true"}).err,
            "error: device offline\n");
}

}  // namespace
}  // namespace ta::sim
