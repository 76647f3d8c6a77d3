#include "adb/adb_failure.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "adb/duration_text.h"
#include "model/error_text.h"
#include "model/text_format.h"
#include "platform/system_codes.h"
#include "platform/text.h"

namespace ta {
namespace {

// A start of adb's server: the client's notices on standard error, one per line.
bool isDaemonNotice(std::string_view line) { return trimSpace(line).starts_with("* daemon"); }

// `err` without the notices, and whether there were any.
std::string withoutDaemonNotices(std::string_view err, bool& hadNotices) {
  std::string kept;
  for (std::string_view line : splitLines(err)) {
    if (isDaemonNotice(line)) {
      hadNotices = true;
      continue;
    }
    kept.append(line).push_back('\n');
  }
  return kept;
}

// What adb says for a cause: a line of its words, matched as a whole line with "*" standing for
// any run of characters, in any letter case, after adb's prefixes ("adb:", "adb.exe:", "error:")
// are taken off the line; and the fault it needs, if any. No line: the fault alone.
struct Says {
  std::string_view line;
  std::optional<Fault> fault = std::nullopt;
};

// One row per cause: whatever adb says for it, and the hint.
struct CauseRow {
  std::initializer_list<Says> says;
  ADBCause cause;
};

// First match wins: the unit's own answers first, then adb's server that could not start (its
// start notices come too) and a restarted server (which explains a unit that is suddenly offline
// or missing), then the connection. The package manager's codes are Android's own
// (PackageManager's INSTALL_FAILED_* and INSTALL_PARSE_FAILED_*); a code whose cause is not sure
// has no row.
const CauseRow kCauses[] = {
    {{{"", Fault::ADBTimedOut}}, {&Lang::StepTimeLimit, CauseArg::Button}},
    {{{"*INSTALL_FAILED_USER_RESTRICTED*"}}, {&Lang::StepUSBInstallsOff, CauseArg::None}},
    {{{"*INSTALL_FAILED_VERIFICATION_FAILURE*"}}, {&Lang::StepVerifyRefused, CauseArg::Button}},
    {{{"*INSTALL_FAILED_ABORTED*"}}, {&Lang::StepDeclined, CauseArg::Button}},
    {{{"*INSUFFICIENT_STORAGE*"}}, {&Lang::StepNoRoom, CauseArg::None}},
    // An older copy than the one on the unit: also one whose permission model or sandbox is
    // older than the installed one's.
    {{{"*VERSION_DOWNGRADE*"},
      {"*INSTALL_FAILED_PERMISSION_MODEL_DOWNGRADE*"},
      {"*INSTALL_FAILED_SANDBOX_VERSION_DOWNGRADE*"}},
     {&Lang::StepNewer, CauseArg::None}},
    // Android 5 to 8 say a differently signed copy with the parse code.
    {{{"*UPDATE_INCOMPATIBLE*"},
      {"*signatures do not match*"},
      {"*INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES*"},
      {"*INSTALL_FAILED_ALREADY_EXISTS*"}},
     {&Lang::StepSignedOther, CauseArg::None}},
    {{{"*INSTALL_PARSE_FAILED_*"},
      {"*NO_CERTIFICATES*"},
      {"*INSTALL_FAILED_TEST_ONLY*"},
      {"*INSTALL_FAILED_OLDER_SDK*"},
      {"*INSTALL_FAILED_INVALID_APK*"},
      {"*INSTALL_FAILED_NO_MATCHING_ABIS*"},
      {"*INSTALL_FAILED_NEWER_SDK*"},
      {"*INSTALL_FAILED_DEPRECATED_SDK_VERSION*"},
      {"*INSTALL_FAILED_CPU_ABI_INCOMPATIBLE*"},
      {"*INSTALL_FAILED_MULTI_ARCH_NOT_MATCH_ALL_NATIVE_ABIS*"},
      {"*INSTALL_FAILED_MISSING_FEATURE*"},
      {"*INSTALL_FAILED_NO_SHARED_USER*"},
      {"*INSTALL_FAILED_SHARED_USER_INCOMPATIBLE*"},
      {"*INSTALL_FAILED_MISSING_SHARED_LIBRARY*"}},
     {&Lang::StepUnfit, CauseArg::StepName}},
    {{{"*SecurityException*"}, {"*WRITE_SECURE_SETTINGS*"}, {"Security exception:*"}},
     {&Lang::StepSettingRefused, CauseArg::Button}},
    // adb's client found no server and could not start one: another program holds its port.
    {{{"cannot connect to daemon"}, {"* failed to start daemon"}},
     {&Lang::StepADBPortTaken, CauseArg::Button}},
    {{{"", Fault::ADBServerRestarted}}, {&Lang::StepADBRestart, CauseArg::Button}},
    {{{"device offline*"}}, {&Lang::DevOffline, CauseArg::None}},
    {{{"device unauthorized*"}, {"device still authorizing"}},
     {&Lang::DevUnauthorized, CauseArg::None}},
    // An install whose transfer broke off names the file and then nothing (adb 29), or the
    // system's reason after the file (adb 34 and later: "FILE: Broken pipe").
    {{{"device '*' not found"},
      {"no devices/emulators found"},
      {"closed"},
      {"protocol fault*"},
      {"*connection reset*"},
      {"*: broken pipe"},
      {"failed to install *", Fault::ADBNothingAfterPrefix}},
     {&Lang::StepGone, CauseArg::Button}},
};

// `text` matches `pattern` as a whole, "*" standing for any run, ASCII letters in any case.
bool globMatchFold(std::string_view pattern, std::string_view text) {
  const size_t star = pattern.find('*');
  if (star == std::string_view::npos) return equalFoldASCII(pattern, text);
  if (text.size() < star || !equalFoldASCII(pattern.substr(0, star), text.substr(0, star)))
    return false;
  const std::string_view rest = pattern.substr(star + 1);
  for (size_t at = star; at <= text.size(); ++at)
    if (globMatchFold(rest, text.substr(at))) return true;
  return false;
}

// What adb puts before its words: its program name, "error:", and the frames of a step it was
// in when the words came (adb 30 and later: "adb: error: failed to get feature set: device
// offline", "adb.exe: connect error for write: device 'X' not found", "adb.exe: failed to
// install: copy_to_file: FILE: Broken pipe").
constexpr std::string_view kPrefixes[] = {"adb.exe:",
                                          "adb:",
                                          "error:",
                                          "failed to get feature set:",
                                          "connect error for write:",
                                          "failed to install: copy_to_file:"};

// A line of adb's without the prefixes it puts before its words.
std::string_view withoutPrefixes(std::string_view line) {
  line = trimSpace(line);
  for (bool took = true; took;) {
    took = false;
    for (std::string_view prefix : kPrefixes) {
      if (line.size() >= prefix.size() && equalFoldASCII(line.substr(0, prefix.size()), prefix)) {
        line = trimSpace(line.substr(prefix.size()));
        took = true;
      }
    }
  }
  return line;
}

bool saysLine(std::string_view text, std::string_view pattern) {
  for (std::string_view line : splitLines(text))
    if (globMatchFold(pattern, withoutPrefixes(line))) return true;
  return false;
}

bool says(const Error& error, const Says& s) {
  if (s.fault && *s.fault != error.fault) return false;
  return s.line.empty() || saysLine(error.text, s.line);
}

// The loader's own statuses: the program ended before its code ran, for want of a file it loads
// (STATUS_DLL_NOT_FOUND) or because one is no Windows image (STATUS_INVALID_IMAGE_FORMAT).
bool loaderRefused(int exitStatus) {
  const auto status = static_cast<unsigned>(exitStatus);
  return status == code::kStatusDllNotFound || status == code::kStatusInvalidImageFormat;
}

}  // namespace

Error adbExitFailure(int exitStatus, std::string_view out, std::string_view err, const Lang& lang) {
  bool restarted = false;
  const std::string said = withoutDaemonNotices(err, restarted);
  std::string_view reason = trimSpace(said);
  if (reason.empty()) reason = trimSpace(out);

  const std::string status = formatText(lang.ADBExit, {exitStatus});
  Error e{std::string(reason), Fault::ADBFailed, exitStatus};
  if (reason.empty() && loaderRefused(exitStatus)) {
    e.fault = Fault::ADBFileMissing;
    e.text = localErrorText(e, lang);
  } else if (reason.empty()) {
    e = {status, Fault::ADBSilent, exitStatus};
  } else if (reason.ends_with(':')) {
    e = {e.text + " " + status, Fault::ADBNothingAfterPrefix, exitStatus};
  }
  if (restarted) e.fault = Fault::ADBServerRestarted;
  return e;
}

Error adbTimeOutFailure(std::chrono::seconds limit, const Lang& lang) {
  return {std::string(lang.Timeout) + " (" + formatDuration(limit) + ")", Fault::ADBTimedOut,
          static_cast<long long>(limit.count())};
}

std::optional<ADBCause> adbFailureCause(const Error& error) {
  for (const CauseRow& row : kCauses)
    for (const Says& s : row.says)
      if (says(error, s)) return row.cause;
  return std::nullopt;
}

}  // namespace ta
