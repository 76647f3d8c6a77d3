/*
 * Composes an error's text again in a given language from the error's fault, code, subject and
 * detail. localErrorText calls composed, whose switch reads a text of the language record or
 * passes the error to a helper for network codes, time limits, JSON positions, thread starts and
 * archive entries. An empty optional from any of them means that no text of the record fits, and
 * the caller then gets error.text unchanged. Apart from constant tables nothing is kept between
 * calls.
 */
#include "model/error_text.h"

#include <array>
#include <cstdio>
#include <optional>
#include <system_error>

#include "model/text_format.h"
#include "platform/system_codes.h"

namespace ta {
namespace {

// The text is a pointer to a member of Lang, so one table serves every language: l.*row.text reads
// the field from whichever record is passed.
struct CodeText {
  long long code;
  LangText text;
};

// The texts of WinHTTP's error codes (httpErrorText in English).
constexpr auto kWinHttpTexts = std::to_array<CodeText>({
    {code::kWinHttpCannotConnect, &Lang::ErrCannotConnect},
    {code::kWinHttpNameNotResolved, &Lang::ErrNameNotResolved},
    {code::kWinHttpTimeout, &Lang::ErrTimedOut},
    {code::kWinHttpCancelled, &Lang::ErrCancelled},
    {code::kWinHttpInvalidServerResponse, &Lang::ErrBadResponse},
    {code::kWinHttpHeaderNotFound, &Lang::ErrBadResponse},
    {code::kWinHttpRedirectFailed, &Lang::ErrRedirect},
    {code::kWinHttpConnectionError, &Lang::ErrConnReset},
    {code::kWinHttpInvalidURL, &Lang::ErrInvalidAddress},
    {code::kWinHttpUnrecognizedScheme, &Lang::ErrInvalidAddress},
    {code::kWinHttpInvalidCA, &Lang::ErrCertUntrusted},
    {code::kWinHttpCertNameInvalid, &Lang::ErrCertName},
    {code::kWinHttpCertDateInvalid, &Lang::ErrCertDate},
    {code::kWinHttpInvalidCert, &Lang::ErrCertInvalid},
    {code::kWinHttpCertWrongUsage, &Lang::ErrCertInvalid},
    {code::kWinHttpSecureFailure, &Lang::ErrSecure},
    {code::kWinHttpChannelError, &Lang::ErrSecure},
    {code::kWinHttpClientCertNeeded, &Lang::ErrClientCert},
});

// A code with a row gets its own text, another code of WinHTTP's range the general text with its
// number (12099), and a code outside the range, such as 5, nothing.
std::optional<std::string> winHttpText(long long errorCode, const Lang& l) {
  for (const CodeText& row : kWinHttpTexts)
    if (row.code == errorCode) return std::string(l.*row.text);
  // This comes after the table, or a named code within the range would get the general text.
  if (errorCode >= code::kWinHttpFirst && errorCode <= code::kWinHttpLast)
    return formatText(l.ErrNetwork, {static_cast<int64_t>(errorCode)});
  return std::nullopt;  // the system's own text
}

// A limit in the text's whole seconds; a limit of a part of a second (tests only) keeps the
// English text.
std::optional<std::string> limitText(LangText text, long long ms, const Lang& l) {
  // The division below drops the remainder: 250 ms would read as 0 s, while 30000 ms gives exactly
  // 30.
  if (ms % 1000 != 0) return std::nullopt;
  return formatText(l.*text, {static_cast<int64_t>(ms / 1000)});
}

// The parser's own words are English: they follow the text only in an English window.
std::string jsonSyntaxText(const Error& e, const Lang& l) {
  std::string text = formatText(l.ErrJSONAt, {static_cast<int64_t>(e.code)});
  // English is recognised by the address of langs[0], so callers must pass the element itself, as
  // a copy would lose the detail.
  if (&l == &langs[0] && !e.detail.empty()) text += ": " + e.detail;
  return text;
}

// A thread that could not be started: the C library's words (English) stay in an English window
// and where the program does not know the reason.
std::string threadReason(long long errorCode, const std::string& words, const Lang& l) {
  if (&l == &langs[0] || errorCode != static_cast<int>(std::errc::resource_unavailable_try_again))
    return words;
  return l.ErrNoThread;
}

// The flaws of an archive's entry.
constexpr auto kZipFlaws = std::to_array<std::pair<Fault, LangText>>({
    {Fault::ZipEntryEncrypted, &Lang::ErrZipEncrypted},
    {Fault::ZipEntrySize, &Lang::ErrZipSize},
    {Fault::ZipEntryCRC, &Lang::ErrZipCRC},
    {Fault::ZipEntryAfterEnd, &Lang::ErrZipAfterEnd},
    {Fault::ZipEntryBadData, &Lang::ErrZipBadData},
    {Fault::ZipEntryCutData, &Lang::ErrZipCutData},
    {Fault::ZipEntryBadHeader, &Lang::ErrZipHeader},
    {Fault::ZipEntryTruncated, &Lang::ErrZipTruncated},
});

std::optional<std::string> zipEntryText(const Error& e, const Lang& l) {
  std::string flaw;
  // The one flaw that carries a number, the compression method, so it is formatted here and not in
  // the table.
  if (e.fault == Fault::ZipEntryMethod)
    flaw = formatText(l.ErrZipMethod, {static_cast<int64_t>(e.code)});
  for (const auto& [fault, text] : kZipFlaws)
    if (fault == e.fault) flaw = l.*text;
  // The default branch of composed sends every other fault here too; no flaw found means that it
  // is not an entry's.
  if (flaw.empty()) return std::nullopt;
  return formatText(l.ErrZipEntry, {e.subject, flaw});
}

// An exit status as Windows writes it ("0xC0000135").
std::string statusText(long long status) {
  char text[16];
  // A status held as a negative int keeps its digits through the cast: -1073741515 gives
  // 0xC0000135.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

// The unit of e.code depends on the fault: milliseconds for Stalled and Deadline, seconds for
// FileStillInUse, bytes received for CutShort, a byte position for JSONSyntax.
std::optional<std::string> composed(const Error& e, const Lang& l) {
  const auto withPath = [&](LangText text) { return formatText(l.*text, {e.subject, e.detail}); };
  switch (e.fault) {
    case Fault::Network:
      return winHttpText(e.code, l);
    case Fault::SecureFailure:
      return std::string(l.ErrSecure);
    case Fault::BadAddress:
      return formatText(l.ErrAddress, {e.subject});
    case Fault::UnsupportedAddress:
      return formatText(l.ErrScheme, {e.subject});
    case Fault::HttpsToHttp:
      return std::string(l.ErrHttpsToHttp);
    case Fault::CutShort:
      return formatText(l.ErrCutShort, {static_cast<int64_t>(e.code), e.detail});
    case Fault::Stalled:
      return limitText(&Lang::ErrStall, e.code, l);
    case Fault::Deadline:
      return limitText(&Lang::ErrDeadline, e.code, l);
    case Fault::FolderNotCreated:
      return withPath(&Lang::ErrFolder);
    case Fault::FileNotRead:
      return withPath(&Lang::ErrRead);
    case Fault::FileNotWritten:
      return withPath(&Lang::ErrWrite);
    case Fault::FileNotPlaced:
      return withPath(&Lang::ErrPlace);
    case Fault::FileStillInUse:
      return formatText(l.ErrInUse, {e.subject, e.detail, static_cast<int64_t>(e.code)});
    case Fault::TempFileNotCreated:
      return withPath(&Lang::ErrTempFile);
    case Fault::FileNotKept:
      return withPath(&Lang::ErrKeep);
    case Fault::ADBFileMissing:
      return formatText(l.ErrADBFiles, {statusText(e.code)});
    case Fault::TaskNotStarted:
      return threadReason(e.code, e.text, l);
    case Fault::DownloadNotStarted:
      // The reason is in detail here, because e.text already has the words about the download
      // before it.
      return formatText(l.ErrDownloadStart, {threadReason(e.code, e.detail, l)});
    case Fault::OutOfMemory:
      return std::string(l.ErrNoMemory);
    case Fault::ZipNotRead:
      return std::string(l.ErrZipRead);
    case Fault::ZipNotZip:
    case Fault::ArchiveIsWebPage:  // a page has no ZIP end record (provisioning_win.cpp)
      return std::string(l.ErrNotZip);
    case Fault::ZipBadDirectory:
      return std::string(l.ErrZipDirectory);
    case Fault::ZipZip64:
      return std::string(l.ErrZip64);
    case Fault::ZipMultiPart:
      return std::string(l.ErrZipParts);
    case Fault::ZipNoInflater:
      return std::string(l.ErrZipInflate);
    case Fault::ZipNoADBFiles:
      return formatText(l.ErrNoADBFiles, {e.subject});
    case Fault::ZipNoADBFile:
      return formatText(l.ErrNoADBFile, {e.subject});
    case Fault::TempFolderUnknown:
      return formatText(l.ErrTempFolder, {e.detail});
    case Fault::JSONEnd:
      return std::string(l.ErrJSONEnd);
    case Fault::JSONInvalid:
      return std::string(l.ErrJSON);
    case Fault::JSONSyntax:
    case Fault::WebPage:
      return jsonSyntaxText(e, l);
    case Fault::JSONNotObject:
      return std::string(l.ErrNotObject);
    case Fault::JSONNotList:
      return formatText(l.ErrNotList, {e.subject});
    case Fault::JSONNotEntry:
      return formatText(l.ErrNotEntry, {e.subject});
    case Fault::JSONNotText:
      return formatText(l.ErrNotText, {e.subject});
    case Fault::JSONTooLarge:
      return std::string(l.ErrTooLarge);
    // A new fault without a case lands here and keeps its English text in every language.
    default:
      // "HTTP %d", a start of a program (the system's words), adb's own words; an entry's flaw.
      return zipEntryText(e, l);
  }
}

}  // namespace

// English is composed from its record as well, so the texts of langs[0] must match those of the
// layers below word for word.
std::string localErrorText(const Error& error, const Lang& lang) {
  std::optional<std::string> text = composed(error, lang);
  return text ? *text : error.text;
}

}  // namespace ta
