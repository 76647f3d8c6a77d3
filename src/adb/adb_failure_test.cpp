#include "adb/adb_failure.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_support/adb29_failures.h"

namespace ta {
namespace {

using namespace std::chrono_literals;

const ADBCause kGone{&Lang::StepGone, CauseArg::Button};

// Every failure real adb 29 wrote in the capture: the error it becomes and its cause.
TEST(ADBFailure, RealADB29TranscriptsBecomeTheirTextAndCause) {
  const struct {
    const char* name;
    std::string text;
    Fault fault;
    std::optional<ADBCause> cause;
  } want[] = {
      {"no_devices", "error: no devices/emulators found", Fault::ADBServerRestarted,
       ADBCause{&Lang::StepADBRestart, CauseArg::Button}},
      {"device_not_found", "error: device 'emulator-5598' not found", Fault::ADBFailed, kGone},
      {"uninstall_missing", "Failure [DELETE_FAILED_INTERNAL_ERROR]", Fault::ADBFailed, {}},
      {"pm_path_missing", "adb ended with exit status 1", Fault::ADBSilent, {}},
      {"install_not_apk",
       "adb: failed to install /tmp/adb-capture/act_2.apk: Failure [INSTALL_PARSE_FAILED_NOT_APK: "
       "Failed to parse package]",
       Fault::ADBFailed, ADBCause{&Lang::StepUnfit, CauseArg::StepName}},
      {"server_restarted", "error: device offline", Fault::ADBServerRestarted,
       ADBCause{&Lang::StepADBRestart, CauseArg::Button}},
      {"install_no_room",
       "adb: failed to install /tmp/adb-capture/act_1.apk: Failure "
       "[INSTALL_FAILED_INSUFFICIENT_STORAGE]",
       Fault::ADBFailed, ADBCause{&Lang::StepNoRoom, CauseArg::None}},
      {"install_downgrade",
       "adb: failed to install /tmp/adb-capture/act_1.apk: Failure "
       "[INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 1 is older "
       "than current 3]",
       Fault::ADBFailed, ADBCause{&Lang::StepNewer, CauseArg::None}},
      {"install_signature",
       "adb: failed to install /tmp/adb-capture/act_1.apk: Failure "
       "[INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.tirva.wifi.enabler signatures do not "
       "match previously installed version; ignoring!]",
       Fault::ADBFailed, ADBCause{&Lang::StepSignedOther, CauseArg::None}},
      {"install_usb_off",
       "adb: failed to install /tmp/adb-capture/act_1.apk: Failure "
       "[INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]",
       Fault::ADBFailed, ADBCause{&Lang::StepUSBInstallsOff, CauseArg::None}},
      {"settings_denied",
       "Exception occurred while executing 'put':\n"
       "java.lang.SecurityException: Permission denial: writing to settings "
       "requires:android.permission.WRITE_SECURE_SETTINGS\n"
       "\tat com.android.providers.settings.SettingsProvider.enforceWritePermission"
       "(SettingsProvider.java:2150)\n"
       "\tat com.android.providers.settings.SettingsProvider.mutateSecureSetting"
       "(SettingsProvider.java:1586)",
       Fault::ADBFailed, ADBCause{&Lang::StepSettingRefused, CauseArg::Button}},
      {"install_cut",
       "adb: failed to install /tmp/adb-capture/act_1.apk: adb ended with exit status 1",
       Fault::ADBNothingAfterPrefix, kGone},
      {"after_cut", "error: device 'emulator-5554' not found", Fault::ADBFailed, kGone},
      {"offline", "error: device offline", Fault::ADBFailed,
       ADBCause{&Lang::DevOffline, CauseArg::None}},
      {"unauthorized",
       "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb "
       "kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your "
       "device.",
       Fault::ADBFailed, ADBCause{&Lang::DevUnauthorized, CauseArg::None}},
  };
  std::map<std::string, const test::ADBTranscript*> captured;
  for (const test::ADBTranscript& t : test::kADB29Transcripts) captured[t.name] = &t;
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(captured.count(w.name));
    const test::ADBTranscript& t = *captured[w.name];
    ASSERT_NE(t.exitStatus, 0);
    const Error e = adbExitFailure(t.exitStatus, t.out, t.err, langs[0]);
    EXPECT_EQ(e.text, w.text);
    EXPECT_EQ(e.fault, w.fault);
    EXPECT_EQ(e.code, t.exitStatus);
    EXPECT_EQ(adbFailureCause(e), w.cause);
  }
}

// adb's words for the same causes in its other versions: the "adb:" and "adb.exe:" prefixes of
// the newer ones, the connection faults of adb 29 that the simulation cannot cut out, and the
// output of an adb that ends with status 0 after a refusal. Words inside other text tell nothing.
TEST(ADBFailure, OtherWordingsOfTheCausesAndTextsThatTellNothing) {
  const struct {
    std::string text;
    Fault fault;
    std::optional<ADBCause> cause;
  } cases[] = {
      {"adb: device 'R58M1234' not found", Fault::ADBFailed, kGone},
      {"adb.exe: no devices/emulators found", Fault::ADBFailed, kGone},
      {"error: closed", Fault::ADBFailed, kGone},
      {"adb.exe: error: closed", Fault::ADBFailed, kGone},
      {"error: protocol fault (couldn't read status): Connection reset by peer", Fault::ADBFailed,
       kGone},
      {"adb: failed to install C:\\Users\\Ann\\Temp\\act_1.apk: adb ended with exit status 1",
       Fault::ADBNothingAfterPrefix, kGone},
      {"adb.exe: device offline", Fault::ADBFailed, ADBCause{&Lang::DevOffline, CauseArg::None}},
      {"adb.exe: device unauthorized.", Fault::ADBFailed,
       ADBCause{&Lang::DevUnauthorized, CauseArg::None}},
      {"adb.exe: failed to install C:\\T\\act_1.apk: Failure [INSTALL_FAILED_OLDER_SDK: Requires "
       "newer sdk version #30 (current version is #28)]",
       Fault::ADBFailed, ADBCause{&Lang::StepUnfit, CauseArg::StepName}},
      {"Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: No signature found]", Fault::Unknown,
       ADBCause{&Lang::StepUnfit, CauseArg::StepName}},
      {"Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]",
       Fault::ADBFailed, ADBCause{&Lang::StepUnfit, CauseArg::StepName}},
      {"Failure [INSTALL_FAILED_ALREADY_EXISTS]", Fault::ADBFailed,
       ADBCause{&Lang::StepSignedOther, CauseArg::None}},
      {"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]", Fault::Unknown,
       ADBCause{&Lang::StepNoRoom, CauseArg::None}},
      {"Timeout (10m0s)", Fault::ADBTimedOut, ADBCause{&Lang::StepTimeLimit, CauseArg::Button}},
      // The same words without what makes them a cause.
      {"Timeout (10m0s)", Fault::ADBFailed, {}},
      {"adb: failed to install C:\\T\\act_1.apk: adb ended with exit status 1",
       Fault::ADBFailed,
       {}},
      {"adb ended with exit status 1", Fault::ADBSilent, {}},
      {"Failure [DELETE_FAILED_INTERNAL_ERROR]", Fault::ADBFailed, {}},
      {"adb: unknown command frobnicate", Fault::ADBFailed, {}},
      {"/system/bin/sh: closed: inaccessible or not found", Fault::ADBFailed, {}},
      {"the door is closed", Fault::ADBFailed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(adbFailureCause(Error{c.text, c.fault, 1}), c.cause);
  }
}

TEST(ADBFailure, NothingSaidNamesTheExitStatusInTheLanguageOfTheMoment) {
  const Lang& russian = langs[8];
  const struct {
    const char* out;
    const char* err;
    std::string text;
    Fault fault;
  } cases[] = {
      {"", "", "adb завершился с кодом 1", Fault::ADBSilent},
      {" \r\n", "\r\n", "adb завершился с кодом 1", Fault::ADBSilent},
      {"Performing Streamed Install\r\n", "adb: failed to install C:\\T\\act_1.apk: \r\n",
       "adb: failed to install C:\\T\\act_1.apk: adb завершился с кодом 1",
       Fault::ADBNothingAfterPrefix},
      {"", "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n",
       "adb завершился с кодом 1", Fault::ADBServerRestarted},
      {"from stdout", "* daemon started successfully\n", "from stdout", Fault::ADBServerRestarted},
      {"", "* daemon still not running\nerror: cannot connect to daemon",
       "error: cannot connect to daemon", Fault::ADBServerRestarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Error e = adbExitFailure(1, c.out, c.err, russian);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.fault, c.fault);
    EXPECT_EQ(e.code, 1);
  }
  // The loader's statuses: the program ended before its code ran, for want of a file it loads
  // (STATUS_DLL_NOT_FOUND) or because one is no Windows image (STATUS_INVALID_IMAGE_FORMAT).
  const struct {
    unsigned status;
    const char* err;
    std::string english;
    Fault fault;
  } loader[] = {
      {0xC0000135u, "", "a file adb needs is missing or damaged (exit status 0xC0000135)",
       Fault::ADBFileMissing},
      {0xC000007Bu, "\r\n", "a file adb needs is missing or damaged (exit status 0xC000007B)",
       Fault::ADBFileMissing},
      {0xC0000005u, "", "adb ended with exit status -1073741819", Fault::ADBSilent},
      {0xC0000135u, "error: closed", "error: closed", Fault::ADBFailed},  // it said why
  };
  for (const auto& c : loader) {
    SCOPED_TRACE(c.english);
    const int status = static_cast<int>(c.status);
    const Error e = adbExitFailure(status, "", c.err, langs[0]);
    EXPECT_EQ(e.text, c.english);
    EXPECT_EQ(e.fault, c.fault);
    EXPECT_EQ(e.code, status);
  }
  EXPECT_EQ(adbExitFailure(static_cast<int>(0xC0000135u), "", "", russian).text,
            "файл, нужный adb, отсутствует или повреждён (код завершения 0xC0000135)");

  const Error late = adbTimeOutFailure(600s, russian);
  EXPECT_EQ(late.text, "Таймаут (10m0s)");
  EXPECT_EQ(late.fault, Fault::ADBTimedOut);
  EXPECT_EQ(late.code, 600);
}

}  // namespace
}  // namespace ta
