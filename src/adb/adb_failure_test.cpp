/*
 * Checks how a failed adb run turns into an Error and how that Error leads to the cause shown as a
 * hint. Captured transcripts and the newest client's words take the whole path: exit status and
 * streams go into adbExitFailure, and its Error goes into adbFailureCause. Hand-written wordings
 * skip the first step and build the Error directly, which lets them pair a text with a chosen
 * fault. The last test holds adbExitFailure and adbTimeOutFailure to their exact texts, faults and
 * codes, in English and in Russian. Much of what is expected rests on the order of the cause
 * table, where the first matching row wins.
 */
#include "adb/adb_failure.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "test_support/adb29_failures.h"
#include "test_support/adb34_failures.h"
#include "test_support/adb_newest_words.h"

namespace ta {
namespace {

using namespace std::chrono_literals;

// The cause of a broken connection, shared by the tables below. CauseArg::Button means the hint
// also names the button that ran.
const ADBCause kGone{&Lang::StepGone, CauseArg::Button};

// Every failure real adb 29 wrote in the capture: the error it becomes and its cause.
TEST(ADBFailure, RealADB29TranscriptsBecomeTheirTextAndCause) {
  // One row per transcript, found by its name. "no_devices" and "server_restarted" have words with
  // rows of their own, but the restart's row stands earlier in the cause table, so both expect
  // StepADBRestart. In "install_cut" adb's line ends in ":", so the exit status is added after it
  // and the fault becomes ADBNothingAfterPrefix, which the row for "failed to install *" requires.
  const struct {
    const char* name;
    std::string text;
    Fault fault;
    // Empty means that no cause may be told; a hint would then be a failure too.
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
  // Points into the transcript array instead of copying it, hence the loop by reference: the
  // address of a loop copy would dangle.
  std::map<std::string, const test::ADBTranscript*> captured;
  for (const test::ADBTranscript& t : test::kADB29Transcripts) captured[t.name] = &t;
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    // Has to come before the lookup: operator[] on a missing name would insert a null pointer,
    // which the next line would dereference.
    ASSERT_TRUE(captured.count(w.name));
    const test::ADBTranscript& t = *captured[w.name];
    // adbExitFailure is meant for runs that failed; a transcript with status 0 here would mean the
    // capture no longer shows the failure its name promises.
    ASSERT_NE(t.exitStatus, 0);
    // The texts expected above hold adb's ADBExit sentence in English, so the language has to be
    // langs[0].
    const Error e = adbExitFailure(t.exitStatus, t.out, t.err, langs[0]);
    EXPECT_EQ(e.text, w.text);
    EXPECT_EQ(e.fault, w.fault);
    EXPECT_EQ(e.code, t.exitStatus);
    EXPECT_EQ(adbFailureCause(e), w.cause);
  }
}

// adb 34 words its own errors otherwise ("adb: device offline" where adb 29 says "error: device
// offline"; a restarted server's offline unit with status 1, not 255): every failure of its
// capture, of every unit generation, tells the same cause as adb 29's, and each failure whose
// cause is sure tells one.
TEST(ADBFailure, RealADB34TellsEveryCauseThatADB29Tells) {
  // Failures that must stay without a hint. A name belongs here only when neither its words nor
  // its fault match a row of the cause table.
  const std::set<std::string> noCause{"uninstall_missing", "pm_path_missing",
                                      "pm_path_missing_7_8"};
  std::map<std::string, const test::ADBTranscript*> adb29;
  for (const test::ADBTranscript& t : test::kADB29Transcripts) adb29[t.name] = &t;
  size_t failures = 0;
  for (const test::ADBTranscript& t : test::kADB34Transcripts) {
    // The capture also holds runs that succeeded, which have no failure to explain.
    if (t.exitStatus == 0) continue;
    SCOPED_TRACE(t.name);
    // Each adb 34 failure needs an adb 29 transcript of the same name to be compared with; one
    // added to the newer capture alone stops the test here.
    ASSERT_TRUE(adb29.count(t.name));
    const test::ADBTranscript& old = *adb29[t.name];
    const std::optional<ADBCause> cause =
        adbFailureCause(adbExitFailure(t.exitStatus, t.out, t.err, langs[0]));
    // Only the causes are compared. Texts and exit statuses may differ between the two versions,
    // so comparing whole Errors would fail on wording alone.
    EXPECT_EQ(cause, adbFailureCause(adbExitFailure(old.exitStatus, old.out, old.err, langs[0])));
    // The comparison above also holds when both versions tell nothing. This line catches a cause
    // lost in both at once.
    EXPECT_EQ(cause.has_value(), !noCause.count(t.name));
    ++failures;
  }
  // With the failures gone from the capture the loop would check nothing and still pass, so a
  // least number is required.
  EXPECT_GE(failures, 17u) << "the capture lost its failures";
}

// adb's words for the same causes in its other versions: the "adb:" and "adb.exe:" prefixes of
// the newer ones, the connection faults of adb 29 that the simulation cannot cut out, and the
// output of an adb that ends with status 0 after a refusal. Words inside other text tell nothing.
TEST(ADBFailure, OtherWordingsOfTheCausesAndTextsThatTellNothing) {
  // The fault is part of the input. "Timeout (10m0s)" is a cause with ADBTimedOut and none with
  // ADBFailed, because the table's row looks at the fault alone. The cut-off install likewise
  // needs ADBNothingAfterPrefix. "adb.exe: error: closed" loses both prefixes and leaves "closed",
  // a full match, while "the door is closed" does not match: that pattern has no "*" and must
  // cover the whole line.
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
    // The code can be the same for all rows, since adbFailureCause reads only the text and the
    // fault.
    EXPECT_EQ(adbFailureCause(Error{c.text, c.fault, 1}), c.cause);
  }
}

// The newest adb client's words for each failure (read from its source): the error each
// becomes, and its cause, found after adb's prefixes and inside its frames.
TEST(ADBFailure, TheNewestClientsWordsTellTheirCause) {
  const ADBCause offline{&Lang::DevOffline, CauseArg::None};
  const ADBCause unauthorized{&Lang::DevUnauthorized, CauseArg::None};
  // Keyed by the name of each wording. "server_cannot_start" has the fault of a restarted server
  // but the cause of a taken port: the port's row stands before the restart's in the cause table,
  // and swapping them would tell the user of a mere restart.
  const std::map<std::string, std::pair<Fault, ADBCause>> want{
      {"gone_before_a_request", {Fault::ADBFailed, kGone}},
      {"no_unit", {Fault::ADBFailed, kGone}},
      {"offline", {Fault::ADBFailed, offline}},
      {"offline_no_transport", {Fault::ADBFailed, offline}},
      {"still_authorizing", {Fault::ADBFailed, unauthorized}},
      {"unauthorized", {Fault::ADBFailed, unauthorized}},
      {"gone_between_requests", {Fault::ADBFailed, kGone}},
      {"gone_during_the_copy", {Fault::ADBFailed, kGone}},
      {"push_install_gone", {Fault::ADBFailed, kGone}},
      {"refused", {Fault::ADBFailed, ADBCause{&Lang::StepVerifyRefused, CauseArg::Button}}},
      {"server_cannot_start",
       {Fault::ADBServerRestarted, ADBCause{&Lang::StepADBPortTaken, CauseArg::Button}}},
  };
  // The loop walks the wordings, so it notices one that has no expectation here, but not one that
  // was dropped. Comparing the sizes covers that.
  ASSERT_EQ(std::size(test::kNewestADBWords), want.size());
  for (const test::ADBWords& w : test::kNewestADBWords) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(want.count(w.name));
    // These are words from standard error alone, so the status and the empty standard output are
    // filled in; any status but the loader's would do as well.
    const Error e = adbExitFailure(1, "", w.err, langs[0]);
    EXPECT_EQ(e.fault, want.at(w.name).first);
    EXPECT_EQ(adbFailureCause(e), want.at(w.name).second);
    // The start notices may set the fault, but must not reach the text the user sees.
    EXPECT_EQ(e.text.find("* daemon not running"), std::string::npos) << "a start notice stayed";
  }
}

// adb 30 to 33 and the package manager of every Android the units run: the wordings and codes
// with a sure cause get its hint; the codes whose cause is not sure get none.
TEST(ADBFailure, EveryAdbsAndEveryAndroidsWordsForACause) {
  const ADBCause unfit{&Lang::StepUnfit, CauseArg::StepName};
  const ADBCause signedOther{&Lang::StepSignedOther, CauseArg::None};
  const ADBCause newer{&Lang::StepNewer, CauseArg::None};
  // Several rows depend on the table's order or on line-by-line matching. The text starting with
  // "pkg:" has its code on the second line, and that code also fits the broad
  // "*INSTALL_PARSE_FAILED_*" row; it tells signedOther only because that row comes first. In
  // "adb: error: failed to get feature set: device 'X1' not found" three prefixes come off before
  // "device '*' not found" can match.
  const struct {
    std::string text;
    std::optional<ADBCause> cause;
  } cases[] = {
      {"adb: error: failed to get feature set: device 'X1' not found", kGone},
      {"adb: error: failed to get feature set: no devices/emulators found", kGone},
      {"adb: error: failed to get feature set: device offline",
       ADBCause{&Lang::DevOffline, CauseArg::None}},
      {"adb.exe: failed to install: copy_to_file: C:\\T\\act_1.apk: Broken pipe", kGone},
      // Android 5 and 6 name the code alone; 5 says another signature with the parse code.
      {"\tpkg: /data/local/tmp/act_1.apk\nFailure [INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES]",
       signedOther},
      {"Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]", signedOther},
      {"adb: failed to install X: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.x "
       "signatures do not match the previously installed version; ignoring!]",
       signedOther},
      {"Failure [INSTALL_FAILED_VERIFICATION_FAILURE]",
       ADBCause{&Lang::StepVerifyRefused, CauseArg::Button}},
      {"adb: failed to install X: Failure [INSTALL_FAILED_ABORTED: User rejected permissions]",
       ADBCause{&Lang::StepDeclined, CauseArg::Button}},
      {"Failure [INSTALL_FAILED_SHARED_USER_INCOMPATIBLE: Package com.x has no signatures that "
       "match those in shared user android.uid.system; ignoring!]",
       unfit},
      {"Failure [INSTALL_FAILED_MISSING_SHARED_LIBRARY: Package couldn't be installed in "
       "/data/app/com.x-1: Package com.x requires unavailable shared library com.tirva.car; "
       "failing!]",
       unfit},
      {"Failure [INSTALL_FAILED_NO_SHARED_USER]", unfit},
      {"Failure [INSTALL_FAILED_NEWER_SDK]", unfit},
      {"Failure [INSTALL_FAILED_CPU_ABI_INCOMPATIBLE]", unfit},
      {"Failure [INSTALL_FAILED_MISSING_FEATURE: Package com.x requires unavailable feature "
       "android.hardware.camera]",
       unfit},
      {"Failure [INSTALL_FAILED_DEPRECATED_SDK_VERSION: App package must target at least SDK "
       "version 23]",
       unfit},
      {"Failure [INSTALL_FAILED_MULTI_ARCH_NOT_MATCH_ALL_NATIVE_ABIS]", unfit},
      {"Failure [INSTALL_FAILED_PERMISSION_MODEL_DOWNGRADE]", newer},
      {"Failure [INSTALL_FAILED_SANDBOX_VERSION_DOWNGRADE]", newer},
      {"Security exception: Permission Denial: can't dump",
       ADBCause{&Lang::StepSettingRefused, CauseArg::Button}},
      // Causes that are not sure: no hint.
      {"Failure [INSTALL_FAILED_INTERNAL_ERROR]", {}},
      {"Failure [INSTALL_FAILED_DEXOPT]", {}},
      {"Failure [INSTALL_FAILED_CONFLICTING_PROVIDER]", {}},
      {"Failure [INSTALL_FAILED_DUPLICATE_PERMISSION perm=com.x.P pkg=com.y]", {}},
      {"Failure [INSTALL_FAILED_VERIFICATION_TIMEOUT]", {}},
      {"Failure [INSTALL_FAILED_INVALID_URI]", {}},
      {"Failure [INSTALL_FAILED_CONTAINER_ERROR]", {}},
      {"Failure [INSTALL_FAILED_MEDIA_UNAVAILABLE]", {}},
      {"Failure [INSTALL_FAILED_BAD_SIGNATURE: Failed collecting certificates]", {}},
      {"Failure [INSTALL_FAILED_UNKNOWN_SOURCES]", {}},
      {"Failure [-26]", {}},
      {"adb: error: failed to get feature set: something new", {}},
      {"device still connecting", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // ADBFailed is the plain fault that no row of the cause table asks for, so here the words
    // alone decide.
    EXPECT_EQ(adbFailureCause(Error{c.text, Fault::ADBFailed, 1}), c.cause);
  }
}

TEST(ADBFailure, NothingSaidNamesTheExitStatusInTheLanguageOfTheMoment) {
  // The expected texts below are Russian, so this index has to stay that of the Russian entry in
  // `langs`.
  const Lang& russian = langs[8];
  // Blank streams count as silence, since both are trimmed first. In the install row standard
  // error wins over "Performing Streamed Install", and its trailing ":" makes room for the exit
  // status. With notices alone the text is that of a silent run, but the fault is
  // ADBServerRestarted, because the restart is set last and replaces the fault chosen before.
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
    // Unsigned, because these values do not fit a signed int. 0xC0000005 is not one of the two
    // loader statuses, so it goes through the usual sentence as a signed number: 3221225477 -
    // 4294967296 = -1073741819. The last row has a loader status but also words from adb, and
    // words come first: the status is looked at only when both streams are blank.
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
    // The exit status travels as an int, so the value turns negative here; adbExitFailure casts it
    // back to unsigned before comparing it with the loader's statuses.
    const int status = static_cast<int>(c.status);
    const Error e = adbExitFailure(status, "", c.err, langs[0]);
    EXPECT_EQ(e.text, c.english);
    EXPECT_EQ(e.fault, c.fault);
    EXPECT_EQ(e.code, status);
  }
  // The loader's sentence must also follow the language passed in, and still show the status in
  // hexadecimal.
  EXPECT_EQ(adbExitFailure(static_cast<int>(0xC0000135u), "", "", russian).text,
            "файл, нужный adb, отсутствует или повреждён (код завершения 0xC0000135)");

  // 600 seconds are 10 * 60 + 0, written "10m0s" in the Russian text too: only the word before it
  // is translated. The code keeps the limit in seconds, not an exit status, as a run that was cut
  // off has none to report.
  const Error late = adbTimeOutFailure(600s, russian);
  EXPECT_EQ(late.text, "Таймаут (10m0s)");
  EXPECT_EQ(late.fault, Fault::ADBTimedOut);
  EXPECT_EQ(late.code, 600);
}

}  // namespace
}  // namespace ta
