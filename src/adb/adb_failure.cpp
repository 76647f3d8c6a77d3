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

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// `err` without the notices, and whether there were any.
std::string withoutDaemonNotices(std::string_view err, bool& hadNotices) {
  std::string kept;
  for (std::string_view line : linesOf(err)) {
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

// First match wins: the unit's own answers first, then a restarted server (which explains a unit
// that is suddenly offline or missing), then the connection.
const CauseRow kCauses[] = {
    {{{"", Fault::ADBTimedOut}}, {&Lang::StepTimeLimit, CauseArg::Button}},
    {{{"*INSTALL_FAILED_USER_RESTRICTED*"}}, {&Lang::StepUSBInstallsOff, CauseArg::None}},
    {{{"*INSUFFICIENT_STORAGE*"}}, {&Lang::StepNoRoom, CauseArg::None}},
    {{{"*VERSION_DOWNGRADE*"}}, {&Lang::StepNewer, CauseArg::None}},
    {{{"*UPDATE_INCOMPATIBLE*"},
      {"*signatures do not match*"},
      {"*INSTALL_FAILED_ALREADY_EXISTS*"}},
     {&Lang::StepSignedOther, CauseArg::None}},
    {{{"*INSTALL_PARSE_FAILED_*"},
      {"*NO_CERTIFICATES*"},
      {"*INSTALL_FAILED_TEST_ONLY*"},
      {"*INSTALL_FAILED_OLDER_SDK*"},
      {"*INSTALL_FAILED_INVALID_APK*"},
      {"*INSTALL_FAILED_NO_MATCHING_ABIS*"}},
     {&Lang::StepUnfit, CauseArg::StepName}},
    {{{"*SecurityException*"}, {"*WRITE_SECURE_SETTINGS*"}},
     {&Lang::StepSettingRefused, CauseArg::Button}},
    {{{"", Fault::ADBServerRestarted}}, {&Lang::StepADBRestart, CauseArg::Button}},
    {{{"device offline*"}}, {&Lang::DevOffline, CauseArg::None}},
    {{{"device unauthorized*"}}, {&Lang::DevUnauthorized, CauseArg::None}},
    // An install whose transfer broke off names the file and then nothing.
    {{{"device '*' not found"},
      {"no devices/emulators found"},
      {"closed"},
      {"protocol fault*"},
      {"*connection reset*"},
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

// A line of adb's without the prefixes it puts before its words.
std::string_view withoutPrefixes(std::string_view line) {
  line = trimSpace(line);
  for (bool took = true; took;) {
    took = false;
    for (std::string_view prefix : {"adb.exe:", "adb:", "error:"}) {
      if (line.size() >= prefix.size() && equalFoldASCII(line.substr(0, prefix.size()), prefix)) {
        line = trimSpace(line.substr(prefix.size()));
        took = true;
      }
    }
  }
  return line;
}

bool saysLine(std::string_view text, std::string_view pattern) {
  for (std::string_view line : linesOf(text))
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

bool adbWorked(const Error& failure) {
  switch (failure.fault) {
    case Fault::Unknown:
    case Fault::ADBFailed:
    case Fault::ADBSilent:
    case Fault::ADBNothingAfterPrefix:
    case Fault::ADBServerRestarted:
    case Fault::ADBTimedOut:
      return true;
    default:
      return false;
  }
}

std::optional<ADBCause> adbFailureCause(const Error& error) {
  for (const CauseRow& row : kCauses)
    for (const Says& s : row.says)
      if (says(error, s)) return row.cause;
  return std::nullopt;
}

}  // namespace ta
