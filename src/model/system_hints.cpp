#include "model/system_hints.h"

#include <array>

#include "platform/system_codes.h"

namespace ta {
namespace {

// What a hint's "%s" takes from the error.
enum class Arg { None, Subject, Drive };

// How a row's code is matched: the error's code itself, one of its bits (the reasons of a
// refused certificate), or a range (statuses); Any matches every code.
enum class Match { Exact, Bit, Range, Any };

struct Row {
  Fault fault;
  Match match;
  long long code;
  long long last;  // Range only
  LangText text;
  Arg arg;
};

using enum Fault;

// One row per cause, first match wins: so among the reasons of one refused certificate a wrong
// date (the PC's clock, as a rule) goes before the rest.
constexpr auto kRows = std::to_array<Row>({
    // The network or the service cannot be reached.
    {Network, Match::Exact, code::kWinHttpNameNotResolved, 0, &Lang::HintOffline, Arg::Subject},
    {Network, Match::Exact, code::kWinHttpCannotConnect, 0, &Lang::HintOffline, Arg::Subject},
    {Network, Match::Exact, code::kWinHttpTimeout, 0, &Lang::HintOffline, Arg::Subject},
    {Stalled, Match::Any, 0, 0, &Lang::HintOffline, Arg::Subject},
    {Deadline, Match::Any, 0, 0, &Lang::HintOffline, Arg::Subject},
    // The service answered, but not with what was asked.
    {HttpStatus, Match::Exact, 407, 0, &Lang::HintProxySignIn, Arg::Subject},
    {HttpStatus, Match::Exact, 403, 0, &Lang::HintBlocked, Arg::Subject},
    {HttpStatus, Match::Range, 500, 599, &Lang::HintServiceDown, Arg::Subject},
    {UnitUnknown, Match::Any, 0, 0, &Lang::HintUnknownUnit, Arg::None},
    {WebPage, Match::Any, 0, 0, &Lang::HintSignInPage, Arg::Subject},
    {ArchiveIsWebPage, Match::Any, 0, 0, &Lang::HintSignInPage, Arg::Subject},
    // The certificate, as the status callback gives the reasons (Windows)... No row for a
    // revoked certificate: WinHTTP checks revocation only when asked to
    // (WINHTTP_ENABLE_SSL_REVOCATION), and the program does not ask (http_win.cpp says why).
    {SecureFailure, Match::Bit, code::kSecureCertDateInvalid, 0, &Lang::HintClock, Arg::Subject},
    {SecureFailure, Match::Bit, code::kSecureInvalidCA, 0, &Lang::HintIntercepted, Arg::Subject},
    {SecureFailure, Match::Bit, code::kSecureCertNameInvalid, 0, &Lang::HintIntercepted,
     Arg::Subject},
    // ... and as an error code of its own.
    {Network, Match::Exact, code::kWinHttpCertDateInvalid, 0, &Lang::HintClock, Arg::Subject},
    {Network, Match::Exact, code::kWinHttpInvalidCA, 0, &Lang::HintIntercepted, Arg::Subject},
    {Network, Match::Exact, code::kWinHttpCertNameInvalid, 0, &Lang::HintIntercepted, Arg::Subject},
    // A program that started before does not any more: gone, or no longer a Windows image.
    {ProgramNotStarted, Match::Exact, code::kFileNotFound, 0, &Lang::HintADBRemoved, Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kPathNotFound, 0, &Lang::HintADBRemoved, Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kBadExeFormat, 0, &Lang::HintADBRemoved, Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kBadFormat, 0, &Lang::HintADBRemoved, Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kInvalidExeSignature, 0, &Lang::HintADBRemoved,
     Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kExeMachineTypeMismatch, 0, &Lang::HintADBRemoved,
     Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kModNotFound, 0, &Lang::HintADBRemoved, Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kVirusInfected, 0, &Lang::HintADBRemoved, Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kVirusDeleted, 0, &Lang::HintADBRemoved, Arg::Subject},
    {ProgramNotStarted, Match::Exact, code::kAccessDenied, 0, &Lang::HintADBRemoved, Arg::Subject},
    // It starts, but a file it loads is gone or no longer a Windows image.
    {ADBFileMissing, Match::Any, 0, 0, &Lang::HintADBRemoved, Arg::Subject},
    // The PC's disk is full.
    {FileNotWritten, Match::Exact, code::kDiskFull, 0, &Lang::HintDiskFull, Arg::Drive},
    {FileNotWritten, Match::Exact, code::kHandleDiskFull, 0, &Lang::HintDiskFull, Arg::Drive},
    {FileNotPlaced, Match::Exact, code::kDiskFull, 0, &Lang::HintDiskFull, Arg::Drive},
    {FileNotPlaced, Match::Exact, code::kHandleDiskFull, 0, &Lang::HintDiskFull, Arg::Drive},
    {FolderNotCreated, Match::Exact, code::kDiskFull, 0, &Lang::HintDiskFull, Arg::Drive},
    {TempFileNotCreated, Match::Exact, code::kDiskFull, 0, &Lang::HintDiskFull, Arg::Drive},
});

bool matches(const Row& row, const Error& e) {
  if (row.fault != e.fault) return false;
  switch (row.match) {
    case Match::Exact:
      return e.code == row.code;
    case Match::Bit:
      return (e.code & row.code) != 0;
    case Match::Range:
      return e.code >= row.code && e.code <= row.last;
    case Match::Any:
      return true;
  }
  return false;
}

std::string argOf(Arg arg, const Error& e) {
  switch (arg) {
    case Arg::None:
      return {};
    case Arg::Subject:
      return e.subject;
    case Arg::Drive:
      return driveOf(e.subject);
  }
  return {};
}

}  // namespace

std::string driveOf(std::string_view path) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':') return std::string(path.substr(0, 2));
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() > 2 && separator(path[0]) && separator(path[1])) {
    // "\\server\share\…": up to the separator after the share's name.
    size_t at = path.find_first_of("\\/", 2);
    if (at != std::string_view::npos) at = path.find_first_of("\\/", at + 1);
    return std::string(path.substr(0, at));
  }
  const size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(0, slash));
}

std::optional<Hint> systemFailureHint(const Error& error) {
  for (const Row& row : kRows)
    if (matches(row, error)) return Hint{row.text, argOf(row.arg, error)};
  return std::nullopt;
}

namespace {

// The faults of a download: the one network exchange of adb's set-up is Google's archive.
bool isDownloadFault(Fault f) {
  switch (f) {
    case Network:
    case SecureFailure:
    case HttpStatus:
    case WebPage:
    case ArchiveIsWebPage:
    case BadAddress:
    case UnsupportedAddress:
    case HttpsToHttp:
    case CutShort:
    case Stalled:
    case Deadline:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<Hint> adbSetUpHint(const Error& error) {
  std::optional<Hint> hint = systemFailureHint(error);
  // The set-up's outcome holds for the process: only a new start of the program tries again.
  if (error.fault == Fault::ProgramNotStarted || error.fault == Fault::ADBFileMissing) return hint;
  if (hint) {
    hint->frame = &Lang::HintADBDownload;
  } else if (isDownloadFault(error.fault)) {
    hint = Hint{&Lang::HintADBRetry, error.subject};
  }
  return hint;
}

}  // namespace ta
