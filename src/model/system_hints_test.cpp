// The causes of system failures, told from the error's fault and code: one row per cause, each
// with the codes the system gives for it, and the hint's line in English and Russian.
#include "model/system_hints.h"

#include <gtest/gtest.h>

#include <string>

#include "model/error_text.h"
#include "model/lang.h"
#include "platform/system_codes.h"

namespace ta {
namespace {

// The expected texts are tied to these positions: 0 is English and 8 Russian, the same indexes
// that kPrimaryLanguages in system_language.cpp gives them. Reordering `langs` makes the wording
// tests fail.
const Lang& kEnglish = langs[0];
const Lang& kRussian = langs[8];

// Sets just the three fields the hint functions read; the rest of Error keeps its defaults, so the
// tests also show that no message text is needed to find a cause.
Error err(Fault fault, long long code, std::string subject = "svc.example") {
  Error e;
  e.fault = fault;
  e.code = code;
  e.subject = std::move(subject);
  return e;
}

// An empty optional becomes "(none)" instead of being dereferenced, so a missing hint shows up as
// a readable mismatch in a failed comparison.
std::string line(const std::optional<Hint>& hint, const Lang& lang) {
  return hint ? renderHint(*hint, lang) : "(none)";
}

// The table pairs matches with near misses. Statuses 500 and 599 sit on the two inclusive ends of
// the range row and 600 just past it; 404 finds no row under HttpStatus, yet gives a hint under
// UnitUnknown, whose row accepts any code. Stalled, Deadline and ADBFileMissing ignore the code
// too, so their 30000 or 0xC0000135 changes nothing.
TEST(SystemFailureHint, OneCausePerRowFromTheSystemsOwnCodes) {
  const std::string prog = R"(C:\Temp\TirvaActivator_v1.6\adb.exe)";
  struct Row {
    const char* cause;
    Error error;
    LangText hint;  // nullptr: no hint
    // What the hint's text is filled with: the error's subject unchanged, its drive for a full
    // disk, or empty when the text takes nothing. `\\srv\share\t\adb.exe` gives `\\srv\share`, cut
    // at the separator after the share.
    std::string arg;
  } const rows[] = {
      {"name not resolved", err(Fault::Network, code::kWinHttpNameNotResolved), &Lang::HintOffline,
       "svc.example"},
      {"cannot connect", err(Fault::Network, code::kWinHttpCannotConnect), &Lang::HintOffline,
       "svc.example"},
      {"WinHTTP's time-out", err(Fault::Network, code::kWinHttpTimeout), &Lang::HintOffline,
       "svc.example"},
      {"no data within the stall limit", err(Fault::Stalled, 30000), &Lang::HintOffline,
       "svc.example"},
      {"no answer within the overall limit", err(Fault::Deadline, 30000), &Lang::HintOffline,
       "svc.example"},
      {"407: the proxy wants a sign-in", err(Fault::HttpStatus, 407), &Lang::HintProxySignIn,
       "svc.example"},
      {"403: a filter blocks", err(Fault::HttpStatus, 403), &Lang::HintBlocked, "svc.example"},
      {"500", err(Fault::HttpStatus, 500), &Lang::HintServiceDown, "svc.example"},
      {"503", err(Fault::HttpStatus, 503), &Lang::HintServiceDown, "svc.example"},
      {"599", err(Fault::HttpStatus, 599), &Lang::HintServiceDown, "svc.example"},
      {"a 404 of a download tells nothing", err(Fault::HttpStatus, 404), nullptr, ""},
      {"a 600 is no 5xx", err(Fault::HttpStatus, 600), nullptr, ""},
      {"the manifest service's 404", err(Fault::UnitUnknown, 404), &Lang::HintUnknownUnit, ""},
      {"a web page for JSON", err(Fault::WebPage, 1), &Lang::HintSignInPage, "svc.example"},
      {"a web page for the archive", err(Fault::ArchiveIsWebPage, 0), &Lang::HintSignInPage,
       "svc.example"},
      {"callback: expired or not yet valid",
       err(Fault::SecureFailure, code::kSecureCertDateInvalid), &Lang::HintClock, "svc.example"},
      {"callback: a wrong date goes first",
       err(Fault::SecureFailure, code::kSecureCertDateInvalid | code::kSecureInvalidCA),
       &Lang::HintClock, "svc.example"},
      {"callback: untrusted root", err(Fault::SecureFailure, code::kSecureInvalidCA),
       &Lang::HintIntercepted, "svc.example"},
      {"callback: another name", err(Fault::SecureFailure, code::kSecureCertNameInvalid),
       &Lang::HintIntercepted, "svc.example"},
      {"callback: channel error only", err(Fault::SecureFailure, code::kSecureChannelError),
       nullptr, ""},
      {"code: expired", err(Fault::Network, code::kWinHttpCertDateInvalid), &Lang::HintClock,
       "svc.example"},
      {"code: untrusted root", err(Fault::Network, code::kWinHttpInvalidCA), &Lang::HintIntercepted,
       "svc.example"},
      {"code: another name", err(Fault::Network, code::kWinHttpCertNameInvalid),
       &Lang::HintIntercepted, "svc.example"},
      {"code: secure failure without a reason", err(Fault::Network, code::kWinHttpSecureFailure),
       nullptr, ""},
      {"adb.exe gone", err(Fault::ProgramNotStarted, code::kFileNotFound, prog),
       &Lang::HintADBRemoved, prog},
      {"adb.exe no Windows image", err(Fault::ProgramNotStarted, code::kBadExeFormat, prog),
       &Lang::HintADBRemoved, prog},
      {"a DLL gone", err(Fault::ProgramNotStarted, code::kModNotFound, prog), &Lang::HintADBRemoved,
       prog},
      {"quarantined", err(Fault::ProgramNotStarted, code::kVirusInfected, prog),
       &Lang::HintADBRemoved, prog},
      {"a start refused for memory", err(Fault::ProgramNotStarted, 8, prog), nullptr, ""},
      {"started, but a DLL beside it is gone",
       err(Fault::ADBFileMissing, static_cast<int>(0xC0000135u), prog), &Lang::HintADBRemoved,
       prog},
      {"started, but a DLL beside it is no Windows image",
       err(Fault::ADBFileMissing, static_cast<int>(0xC000007Bu), prog), &Lang::HintADBRemoved,
       prog},
      {"disk full while writing",
       err(Fault::FileNotWritten, code::kDiskFull, R"(C:\Users\u\AppData\Local\Temp\act_1.apk)"),
       &Lang::HintDiskFull, "C:"},
      {"handle disk full while writing",
       err(Fault::FileNotWritten, code::kHandleDiskFull, R"(D:\t\adbtools_1.zip)"),
       &Lang::HintDiskFull, "D:"},
      {"disk full while putting in place",
       err(Fault::FileNotPlaced, code::kDiskFull, R"(\\srv\share\t\adb.exe)"), &Lang::HintDiskFull,
       R"(\\srv\share)"},
      {"another write failure", err(Fault::FileNotWritten, code::kAccessDenied, R"(C:\t\x)"),
       nullptr, ""},
      {"adb's own words", err(Fault::Unknown, 0), nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cause);
    const std::optional<Hint> hint = systemFailureHint(row.error);
    if (!row.hint) {
      EXPECT_FALSE(hint.has_value()) << line(hint, kEnglish);
      continue;
    }
    // ASSERT, not EXPECT: it leaves the test at once, since the next check dereferences the hint.
    ASSERT_TRUE(hint.has_value());
    // The inner parentheses keep the comma in the braces from splitting the macro's argument. For
    // UnitUnknown `arg` is empty, and the search in the loop below finds an empty text at position
    // 0, so that row passes there whatever the language.
    EXPECT_TRUE(*hint == (Hint{row.hint, row.arg})) << line(hint, kEnglish);
    // Each line names what it is about, in every language.
    for (const Lang& l : langs)
      EXPECT_NE(line(hint, l).find(row.arg), std::string::npos) << l.Name << ": " << line(hint, l);
  }
}

TEST(SystemFailureHint, LinesReadAsWrittenInEnglishAndRussian) {
  const Error offline = err(Fault::Network, code::kWinHttpNameNotResolved, "dl.google.com");
  EXPECT_EQ(line(systemFailureHint(offline), kEnglish),
            "No connection to dl.google.com: this PC is offline, or a firewall or network filter "
            "blocks the service. Check the internet connection.");
  // The same error in the other language: the hint refers to a member of Lang, not to a finished
  // text, so the language is chosen at rendering.
  EXPECT_EQ(line(systemFailureHint(offline), kRussian),
            "Нет связи с dl.google.com: этот компьютер не в сети, или брандмауэр либо сетевой "
            "фильтр блокирует сервис. Проверьте подключение к интернету.");
  // No host appears in this line: the row's Arg::None drops the "svc.example" that err() fills in
  // by default.
  EXPECT_EQ(line(systemFailureHint(err(Fault::UnitUnknown, 404)), kEnglish),
            "The service does not know this head unit: the activator works only with firmware "
            "03.09.10. Check the firmware version in the head unit's settings.");
}

// The "ADB: " line's hint: a failed download of Google's adb says that only a new start tries
// again, with the cause where one is known; a program that no longer starts says the antivirus.
TEST(ADBFailureHint, TheSetUpsDownloadSaysANewStartTriesAgain) {
  const Error blocked = err(Fault::HttpStatus, 403, "dl.google.com");
  // 403 has a row of its own, so the cause comes from systemFailureHint, and adbSetUpHint then
  // sets the frame that puts the download's sentences around it.
  EXPECT_EQ(line(adbSetUpHint(blocked), kEnglish),
            "The download of Google's adb failed. Access to dl.google.com is refused: a network "
            "filter (at work, at school or in a public WiFi) blocks the service. Use another "
            "network, or ask the network's administrator to allow it. Then start the activator "
            "again: it retries the download only when it starts.");
  // 404 matches no row, but HttpStatus counts as a download fault, so the hint falls back to
  // HintADBRetry with the host as its argument.
  EXPECT_EQ(line(adbSetUpHint(err(Fault::HttpStatus, 404, "dl.google.com")), kEnglish),
            "The download of Google's adb from dl.google.com failed. Start the activator again: "
            "it retries the download only when it starts.");
  const std::string adb = R"(C:\Temp\TirvaActivator_v1.6\adb.exe)";
  // ProgramNotStarted returns before a frame is set, so the line opens with the program's path and
  // speaks of no download.
  EXPECT_EQ(line(adbSetUpHint(err(Fault::ProgramNotStarted, code::kFileNotFound, adb)), kRussian),
            adb +
                " больше не запускается: скорее всего, его удалил или заблокировал антивирус. "
                "Разрешите его в антивирусе (восстановите из карантина), затем перезапустите "
                "активатор.");
  // A file of adb missing: the same, not framed as the download's.
  EXPECT_EQ(
      line(adbSetUpHint(err(Fault::ADBFileMissing, static_cast<int>(0xC0000135u), adb)), kEnglish),
      adb +
          " can no longer be started: most likely an antivirus removed or blocked it. Allow "
          "it in the antivirus (restore it from quarantine), then start the activator again.");
  // Neither this fault nor the next has a row or counts as a download fault, so the hint stays
  // empty.
  EXPECT_FALSE(adbSetUpHint(err(Fault::Unknown, 0)).has_value());  // adb's own words
  EXPECT_FALSE(adbSetUpHint(err(Fault::JSONInvalid, 0)).has_value());
}

TEST(DriveOf, TheDriveAsTheUserNamesIt) {
  EXPECT_EQ(driveOf(R"(C:\Users\a\Temp\act_x.apk)"), "C:");
  // The separators after the two leading ones are at 8 and 14, and the first 14 characters are
  // kept.
  EXPECT_EQ(driveOf(R"(\\server\share\Temp\x)"), R"(\\server\share)");
  // No separator follows the share, so the search ends in npos and the whole path is returned.
  EXPECT_EQ(driveOf(R"(\\server\share)"), R"(\\server\share)");
  // The second character is no separator, so this is not taken for a UNC path; the last slash, at
  // 4, ends the result.
  EXPECT_EQ(driveOf("/tmp/x"), "/tmp");
}

}  // namespace
}  // namespace ta
