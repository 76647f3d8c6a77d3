#include "model/error_text.h"

#include <array>
#include <optional>

#include "model/text_format.h"
#include "platform/system_codes.h"

namespace ta {
namespace {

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
    {code::kWinHttpCertRevoked, &Lang::ErrCertRevoked},
    {code::kWinHttpCertRevocationFailed, &Lang::ErrCertRevCheck},
    {code::kWinHttpInvalidCert, &Lang::ErrCertInvalid},
    {code::kWinHttpCertWrongUsage, &Lang::ErrCertInvalid},
    {code::kWinHttpSecureFailure, &Lang::ErrSecure},
    {code::kWinHttpChannelError, &Lang::ErrSecure},
    {code::kWinHttpClientCertNeeded, &Lang::ErrClientCert},
});

std::optional<std::string> winHttpText(long long errorCode, const Lang& l) {
  for (const CodeText& row : kWinHttpTexts)
    if (row.code == errorCode) return std::string(l.*row.text);
  if (errorCode >= code::kWinHttpFirst && errorCode <= code::kWinHttpLast)
    return formatText(l.ErrNetwork, {static_cast<int64_t>(errorCode)});
  return std::nullopt;  // the system's own text
}

// A limit in the text's whole seconds; a limit of a part of a second (tests only) keeps the
// English text.
std::optional<std::string> limitText(LangText text, long long ms, const Lang& l) {
  if (ms % 1000 != 0) return std::nullopt;
  return formatText(l.*text, {static_cast<int64_t>(ms / 1000)});
}

// The parser's own words are English: they follow the text only in an English window.
std::string jsonSyntaxText(const Error& e, const Lang& l) {
  std::string text = formatText(l.ErrJSONAt, {static_cast<int64_t>(e.code)});
  if (&l == &langs[0] && !e.detail.empty()) text += ": " + e.detail;
  return text;
}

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
    default:
      // "HTTP %d", a start of a program (the system's words), adb's own words.
      return std::nullopt;
  }
}

}  // namespace

std::string localErrorText(const Error& error, const Lang& lang) {
  std::optional<std::string> text = composed(error, lang);
  return text ? *text : error.text;
}

}  // namespace ta
