// Errors are values: a failing operation returns an Error whose text is what the user sees.
// No exception crosses a function boundary of the program.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ta {

// What the program knows of a failure beyond its text, where it saw the failure itself: the hint
// line after the failure and the text in the user's language are chosen by it. Unknown: only the
// text is known (adb's or the system's own words).
enum class Fault {
  Unknown,
  // adb and the programs it runs (code: the exit status, or the time limit in seconds)
  ADBFailed,              // ended with a failure status and said why
  ADBSilent,              // ended with a failure status and said nothing at all
  ADBNothingAfterPrefix,  // ended with a failure status and said only a prefix ("adb: ...FILE:")
  ADBServerRestarted,     // adb's server started during the run: its "* daemon" notices came
  ADBTimedOut,            // ran past its time limit and was ended with everything it started
  // started and ended at once, silent, with STATUS_DLL_NOT_FOUND or STATUS_INVALID_IMAGE_FORMAT:
  // a file it loads is missing or no Windows image; subject: the program
  ADBFileMissing,

  // the network, the services and the files of this PC. `subject` is the host of a request or
  // the path of a file; `detail` the system's own words (FormatMessage) where the text has them.
  Network,  // a WinHTTP call failed; code: its ERROR_WINHTTP_* (the text is that code's)
  // WinHTTP refused the secure connection (ERROR_WINHTTP_SECURE_FAILURE) and its status
  // callback said why: code holds the callback's WINHTTP_CALLBACK_STATUS_FLAG_* bits.
  SecureFailure,
  HttpStatus,   // a status other than 200; code: the status ("HTTP %d")
  UnitUnknown,  // the manifest service's 404: it does not know this unit ("HTTP 404")
  // Status 200 with a web page (text/html, or a body that starts with '<') where JSON was
  // wanted; the text is the decoder's (JSONSyntax).
  WebPage,
  // The same where Google's Platform-Tools archive was wanted: the text is the ZIP reader's.
  ArchiveIsWebPage,
  BadAddress,          // subject: the address
  UnsupportedAddress,  // subject: the address
  HttpsToHttp,
  CutShort,            // code: the bytes received; detail: the bytes announced
  Stalled,             // code: the stall limit in ms
  Deadline,            // code: the overall limit in ms
  FolderNotCreated,    // subject: the folder; code: the Win32 error
  FileNotRead,         // subject: the file; code: the Win32 error
  FileNotWritten,      // subject: the file; code: the Win32 error
  FileNotPlaced,       // subject: the target; code: the Win32 error
  FileStillInUse,      // subject: the target; code: the seconds waited
  FileNotKept,         // a temporary file; subject: the file; code: the Win32 error
  TempFileNotCreated,  // subject: the folder; code: the Win32 error
  TempFolderUnknown,
  ProgramNotStarted,  // CreateProcess failed; subject: the program; code: the Win32 error
  // A thread of the program's own could not be started; code: the std::errc value, the text
  // (and for DownloadNotStarted detail) the C library's words.
  TaskNotStarted,
  DownloadNotStarted,
  OutOfMemory,

  // The ZIP reader (Google's Platform-Tools archive). ZipEntry*: subject the entry's name.
  ZipNotRead,
  ZipNotZip,
  ZipBadDirectory,
  ZipZip64,
  ZipMultiPart,
  ZipNoInflater,
  ZipEntryEncrypted,
  ZipEntryMethod,  // code: the compression method
  ZipEntrySize,
  ZipEntryCRC,
  ZipEntryAfterEnd,
  ZipEntryBadData,
  ZipEntryCutData,
  ZipEntryBadHeader,
  ZipEntryTruncated,
  ZipNoADBFiles,  // fewer adb files than wanted; subject: found/wanted ("2/3")
  ZipNoADBFile,   // one adb file missing (another name repeated); subject: the file

  JSONEnd,  // the body ended inside the document
  JSONInvalid,
  JSONSyntax,  // code: the byte; detail: the parser's own words (English), if any
  JSONNotObject,
  JSONNotList,   // subject: the list's key
  JSONNotEntry,  // subject: the list's key
  JSONNotText,   // subject: the step's key
  JSONTooLarge,
};

struct Error {
  std::string text;
  Fault fault = Fault::Unknown;
  long long code = 0;     // the fault's own number where it has one (HTTP status, exit status, …)
  std::string subject{};  // what the failure concerns, as the text names it (see Fault)
  std::string detail{};   // the words of the system or a library within the text (see Fault)
};

// Success without a value, or an Error.
using Status = std::optional<Error>;

// A value of type T, or an Error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }

  // The error as a Status: empty on success.
  Status status() const { return ok() ? Status{} : Status{error()}; }

 private:
  std::variant<T, Error> v_;
};

}  // namespace ta
