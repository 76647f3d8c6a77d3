#include "platform/http_win.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/handle_win.h"
#include "platform/system_codes.h"
#include "platform/text.h"
#include "platform/text_win.h"

namespace ta {

static_assert(code::kWinHttpTimeout == ERROR_WINHTTP_TIMEOUT);
static_assert(code::kWinHttpInvalidURL == ERROR_WINHTTP_INVALID_URL);
static_assert(code::kWinHttpUnrecognizedScheme == ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
static_assert(code::kWinHttpNameNotResolved == ERROR_WINHTTP_NAME_NOT_RESOLVED);
static_assert(code::kWinHttpCancelled == ERROR_WINHTTP_OPERATION_CANCELLED);
static_assert(code::kWinHttpCannotConnect == ERROR_WINHTTP_CANNOT_CONNECT);
static_assert(code::kWinHttpConnectionError == ERROR_WINHTTP_CONNECTION_ERROR);
static_assert(code::kWinHttpCertDateInvalid == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID);
static_assert(code::kWinHttpCertNameInvalid == ERROR_WINHTTP_SECURE_CERT_CN_INVALID);
static_assert(code::kWinHttpClientCertNeeded == ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED);
static_assert(code::kWinHttpInvalidCA == ERROR_WINHTTP_SECURE_INVALID_CA);
static_assert(code::kWinHttpHeaderNotFound == ERROR_WINHTTP_HEADER_NOT_FOUND);
static_assert(code::kWinHttpInvalidServerResponse == ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
static_assert(code::kWinHttpRedirectFailed == ERROR_WINHTTP_REDIRECT_FAILED);
static_assert(code::kWinHttpChannelError == ERROR_WINHTTP_SECURE_CHANNEL_ERROR);
static_assert(code::kWinHttpInvalidCert == ERROR_WINHTTP_SECURE_INVALID_CERT);
static_assert(code::kWinHttpSecureFailure == ERROR_WINHTTP_SECURE_FAILURE);
static_assert(code::kWinHttpCertWrongUsage == ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE);
static_assert(code::kWinHttpFirst == WINHTTP_ERROR_BASE + 1);
static_assert(code::kWinHttpLast == WINHTTP_ERROR_LAST);
static_assert(code::kSecureInvalidCert == WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT);
static_assert(code::kSecureInvalidCA == WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA);
static_assert(code::kSecureCertNameInvalid == WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID);
static_assert(code::kSecureCertDateInvalid == WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID);
static_assert(code::kSecureCertWrongUsage == WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE);
static_assert(code::kSecureChannelError ==
              static_cast<long long>(WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR));

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 64 * 1024;
// How far the reader may run ahead of a caller that is busy writing: bounds the memory held.
constexpr size_t kMaxQueued = 8 * kChunk;
// WinHTTP's own time-outs are set this much above the stall limit, so ours always fires first;
// they only make a reader that Wine leaves blocked end some time after a cancellation.
constexpr std::chrono::milliseconds kOwnTimeoutMargin{5000};

std::string secondsText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// Content-Length as announced: digits only; absent, malformed, overflowing or 0 -> none.
std::optional<uint64_t> parseLength(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    if (v > (UINT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - L'0');
  }
  if (v == 0) return std::nullopt;
  return v;
}

std::optional<std::wstring> queryHeader(HINTERNET request, DWORD info) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring out(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(out.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, out.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  out.resize(bytes / sizeof(wchar_t));
  return out;
}

// The address the response came from, after redirects; none where the system cannot tell
// (Wine 8 does not implement WINHTTP_OPTION_URL).
std::optional<std::wstring> finalURL(HINTERNET request) {
  DWORD bytes = 0;
  WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &bytes);
  std::wstring out(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(out.size() * sizeof(wchar_t));
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_URL, out.data(), &bytes)) return std::nullopt;
  out.resize(wcsnlen(out.c_str(), out.size()));
  return out;
}

Error netError(DWORD code) { return Error{httpErrorText(code), Fault::Network, code}; }

Error stallError(std::chrono::milliseconds stall) {
  return Error{stallErrorText(stall), Fault::Stalled, stall.count()};
}

Error deadlineError(std::chrono::milliseconds total) {
  return Error{deadlineErrorText(total), Fault::Deadline, total.count()};
}

}  // namespace

std::string httpErrorText(unsigned long code) {
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "cannot connect to the server";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "server name not resolved";
    case ERROR_WINHTTP_TIMEOUT:
      return "timed out";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return "cancelled";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_HEADER_NOT_FOUND:
      return "invalid server response";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "redirect failed";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "connection reset";
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "invalid address";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "server certificate not trusted";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "server certificate is for another name";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "server certificate expired or not yet valid";
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return "invalid server certificate";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "secure connection failed";
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return "server asks for a client certificate";
    default:
      if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST)
        return "network error " + std::to_string(code);
      return systemErrorText(code);
  }
}

std::string stallErrorText(std::chrono::milliseconds stall) {
  return "cancelled: no data for " + secondsText(stall);
}

std::string deadlineErrorText(std::chrono::milliseconds total) {
  return "cancelled: time limit of " + secondsText(total) + " reached";
}

// The state the caller and the reader thread share. Every field is guarded by `mu`. The WinHTTP
// handles are not here: the reader thread owns them (see RequestHandles).
struct HttpGet::Transfer {
  std::mutex mu;
  std::condition_variable callerCv;   // the caller sleeps here: open(), read(), streamTo()
  std::condition_variable readerCv;   // the reader sleeps here while the queue is full
  bool cancelled = false;             // the caller gave up: the reader drops everything
  std::optional<Error> cancelReason;  // what the caller's later reads return
  std::string host;                   // named in every error of the transfer
  bool headers = false;
  int status = 0;
  std::optional<uint64_t> length;
  std::string contentType;
  std::deque<std::vector<char>> chunks;  // received, not yet read by the caller
  size_t frontOffset = 0;                // bytes of chunks.front() already read
  size_t queued = 0;                     // bytes in chunks
  // Set by streamTo(): the reader delivers here instead of queueing, first what is queued. It
  // calls the sink without holding `mu` (a write held up by the disk must not hold up the
  // caller's watch or a cancellation), through its own reference, and calls it no more once the
  // transfer is cancelled; a call in progress then ends on its own time, and the sink, which
  // owns what it writes to, goes with the last reference.
  std::shared_ptr<const HttpGet::Sink> sink;
  bool writing = false;    // the reader is in a sink call
  uint64_t delivered = 0;  // bytes the sink has taken
  // A progress line is due: the reader hands over what it has gathered with its next piece,
  // however little, and clears this.
  bool handOverWanted = false;
  bool ended = false;            // the whole body is in `chunks` or delivered
  std::optional<Error> failure;  // the reader's error, after the chunks before it
  // The stall clock: the start of the request, then each body piece received or taken. The
  // response headers do not count, so the wait for the first body byte is part of the first
  // stall interval.
  Clock::time_point lastData;
  // Who sleeps on its condition. A wake-up costs a system call under Wine, so each side wakes
  // the other only when it actually sleeps and wants to hear of the next piece: a busy caller
  // collects several pieces in one read, and a streaming caller sleeps through the whole body.
  bool callerWaiting = false;
  bool readerWaiting = false;

  void wakeCaller() {
    if (callerWaiting) callerCv.notify_one();
  }
  void wakeReader() {
    if (readerWaiting) readerCv.notify_one();
  }
  // Marks the transfer given up and wakes the reader if it waits for room. A reader inside a
  // WinHTTP call finds out when the call returns, then closes its handles and ends.
  void cancel(Error reason) {
    cancelled = true;
    cancelReason = std::move(reason);
    if (cancelReason->subject.empty()) cancelReason->subject = host;
    sink = nullptr;
    chunks.clear();
    queued = 0;
    wakeReader();
  }
};

namespace {

using Transfer = HttpGet::Transfer;

void closeInternet(HINTERNET h) { WinHttpCloseHandle(h); }
using UniqueInternet = UniqueResource<HINTERNET, closeInternet, nullptr>;

// One transfer's WinHTTP handles. Opened by open(), then moved into the reader thread, the only
// thread that uses them from then on; it closes them (the request first) when it ends, after its
// last call has returned (why only then: http_win.h).
struct RequestHandles {
  // Why WinHTTP refused the secure connection, as its status callback tells it (the
  // WINHTTP_CALLBACK_STATUS_FLAG_* bits; Windows names the reason nowhere else). Written by the
  // callback, which runs on the reader thread within the send; it outlives the request.
  std::unique_ptr<DWORD> secureFlags = std::make_unique<DWORD>(0);
  UniqueInternet session, connection, request;  // destroyed in reverse order
};

void CALLBACK noteSecureFailure(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                DWORD infoLength) {
  if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || !context || !info ||
      infoLength < sizeof(DWORD))
    return;
  *reinterpret_cast<DWORD*>(context) |= *static_cast<const DWORD*>(info);
}

// Hears of a refused certificate on `request` (synchronous mode: within the send, on its thread).
// The certificate is checked as WinHTTP checks it by default: its chain to a trusted root, its
// dates, its name and its use. Revocation is not checked (WinHTTP checks it only when a request
// asks, with WINHTTP_ENABLE_SSL_REVOCATION), so no revocation reason ever comes: with the check,
// a revocation server that cannot be reached (the filtered and captive networks the hints speak
// of) refuses the connection, WinHTTP has no security flag that ignores that one failure, and
// the option that does (WINHTTP_OPTION_IGNORE_CERT_REVOCATION_OFFLINE) is not in every Windows
// the program runs on; the way out, a second request without the check, is what runs now.
void listenForSecureFailure(HINTERNET request, DWORD* flags) {
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(flags);
  if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) return;
  WinHttpSetStatusCallback(request, noteSecureFailure, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
}

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
  bool https = false;
};

Result<Target> crackAddress(const std::string& url) {
  const std::wstring wurl = widen(url);
  URL_COMPONENTS uc{};
  uc.dwStructSize = sizeof(uc);
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = DWORD(-1);
  if (wurl.empty() || !WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &uc) ||
      uc.dwHostNameLength == 0)
    return Error{"invalid address “" + url + "”", Fault::BadAddress, 0, url};
  if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS)
    return Error{"unsupported address “" + url + "”", Fault::UnsupportedAddress, 0, url};
  Target t;
  t.https = uc.nScheme == INTERNET_SCHEME_HTTPS;
  t.host.assign(uc.lpszHostName, uc.dwHostNameLength);
  t.port = uc.nPort;
  t.path.assign(uc.lpszUrlPath, uc.dwUrlPathLength);
  t.path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
  if (t.path.empty()) t.path = L"/";
  return t;
}

// The session, connection and request for one GET, not yet sent. WinHTTP's own time-outs, the
// wait for the response headers among them, bound each call of a reader whose transfer was
// given up.
Result<RequestHandles> openRequest(const Target& target, std::chrono::milliseconds ownTimeout) {
  RequestHandles h;
  // No agent string: the request carries no headers of the program's own.
  h.session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  if (!h.session)  // before Windows 8.1
    h.session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
  if (!h.session) return netError(GetLastError());
  const int own = static_cast<int>(std::min<int64_t>(ownTimeout.count(), INT_MAX));
  WinHttpSetTimeouts(h.session.get(), own, own, own, own);
  DWORD headersTimeout = static_cast<DWORD>(own);
  WinHttpSetOption(h.session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersTimeout,
                   sizeof(headersTimeout));
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(h.session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));

  h.connection.reset(WinHttpConnect(h.session.get(), target.host.c_str(), target.port, 0));
  if (h.connection)
    h.request.reset(WinHttpOpenRequest(h.connection.get(), L"GET", target.path.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       target.https ? WINHTTP_FLAG_SECURE : 0));
  if (!h.request) return netError(GetLastError());
  if (target.https) listenForSecureFailure(h.request.get(), h.secureFlags.get());
  return h;
}

struct ResponseHead {
  int status = 0;
  std::optional<uint64_t> length;
  std::string contentType;
};

// The reader's error, or the end of the body; the caller hears of it.
void finish(Transfer& t, std::optional<Error> failure) {
  std::lock_guard lk(t.mu);
  if (t.cancelled) return;
  if (failure) {
    if (failure->subject.empty()) failure->subject = t.host;
    t.failure = std::move(failure);
  } else {
    t.ended = true;
  }
  t.callerCv.notify_one();
}

// The refusal of a secure connection: with the callback's reason where it gave one.
Error secureError(DWORD code, DWORD flags) {
  Error e = netError(code);
  if (code == ERROR_WINHTTP_SECURE_FAILURE && flags != 0) {
    e.fault = Fault::SecureFailure;
    e.code = flags;
  }
  return e;
}

// Sends the request. (Under Wine this already waits for the response headers.)
Status sendRequest(const RequestHandles& h) {
  if (!WinHttpSendRequest(h.request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return secureError(GetLastError(), *h.secureFlags);
  return {};
}

// Waits for the response headers and reads what the caller needs of them.
Result<ResponseHead> receiveHead(const RequestHandles& h, bool https) {
  HINTERNET request = h.request.get();
  if (!WinHttpReceiveResponse(request, nullptr)) return secureError(GetLastError(), *h.secureFlags);
  // The redirect policy already refuses the step from HTTPS to plain HTTP; where the system
  // tells the final address, it is checked as well. An unknown address is no evidence of a
  // redirect: refusing it would refuse every HTTPS answer under Wine.
  if (https) {
    const std::optional<std::wstring> url = finalURL(request);
    if (url && url->rfind(L"https:", 0) != 0)
      return Error{"redirect from HTTPS to plain HTTP refused", Fault::HttpsToHttp};
  }
  DWORD status = 0, size = sizeof(status);
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return netError(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  ResponseHead head;
  head.status = static_cast<int>(status);
  if (auto type = queryHeader(request, WINHTTP_QUERY_CONTENT_TYPE))
    head.contentType = narrow(*type);
  // With a transfer coding the length is the chunks', and Content-Length does not apply.
  if (!queryHeader(request, WINHTTP_QUERY_TRANSFER_ENCODING)) {
    if (auto text = queryHeader(request, WINHTTP_QUERY_CONTENT_LENGTH))
      head.length = parseLength(*text);
  }
  return head;
}

bool givenUp(Transfer& t) {
  std::lock_guard lk(t.mu);
  return t.cancelled;
}

// Hands the head (or the error) to open(); true when the body is to be read.
bool publishHead(Transfer& t, Result<ResponseHead> head) {
  if (!head) {
    finish(t, head.error());
    return false;
  }
  std::lock_guard lk(t.mu);
  if (t.cancelled) return false;
  t.headers = true;
  t.status = head.value().status;
  t.length = head.value().length;
  t.contentType = head.value().contentType;
  t.callerCv.notify_one();
  return true;
}

// Reads what has arrived, waiting for the first bytes if none has: a read for more would wait
// for all of it under Wine, and the stall clock must see every piece as it arrives. 0 is the end
// of the body.
Result<DWORD> readPiece(HINTERNET request, char* into, DWORD room,
                        std::chrono::milliseconds ownTimeout) {
  const Clock::time_point callStart = Clock::now();
  DWORD avail = 0;
  if (!WinHttpQueryDataAvailable(request, &avail)) return netError(GetLastError());
  DWORD got = 0;
  if (avail > 0 && !WinHttpReadData(request, into, std::min(avail, room), &got))
    return netError(GetLastError());
  // Wine reports its own receive time-out as the end of the body.
  if (got == 0 && Clock::now() - callStart >= ownTimeout) return stallError(ownTimeout);
  return got;
}

// The body as the reader receives it: pieces are queued for read(), or gathered for the sink
// and delivered a full buffer at a time: Wine hands over at most 8 KiB per read, and a file
// write for each would be eight times the writes of a 64 KiB loop. When a progress line is due,
// what is gathered goes at once, so the line counts the bytes that have arrived.
class BodyPump {
 public:
  BodyPump(Transfer& t, HINTERNET request, std::optional<uint64_t> length,
           std::chrono::milliseconds ownTimeout)
      : t_(t), request_(request), length_(length), ownTimeout_(ownTimeout) {}

  void run() {
    for (;;) {
      if (!waitForRoom()) return;
      const DWORD room = static_cast<DWORD>(buf_.size() - gathered_);
      Result<DWORD> got = readPiece(request_, buf_.data() + gathered_, room, ownTimeout_);
      if (!got) return finish(t_, got.error());
      if (got.value() == 0) return end();
      received_ += got.value();
      if (!take(got.value())) return;
    }
  }

 private:
  // Waits while read() has enough queued; false once the transfer is given up.
  bool waitForRoom() {
    std::unique_lock lk(t_.mu);
    t_.readerWaiting = true;
    t_.readerCv.wait(lk, [&] { return t_.cancelled || t_.sink || t_.queued < kMaxQueued; });
    t_.readerWaiting = false;
    return !t_.cancelled;
  }

  // A piece has arrived in the buffer after what was gathered; false when the transfer is over.
  bool take(DWORD got) {
    {
      std::lock_guard lk(t_.mu);
      if (t_.cancelled) return false;
      t_.lastData = Clock::now();
      if (!t_.sink) {
        t_.chunks.emplace_back(buf_.data(), buf_.data() + got);
        t_.queued += got;
        t_.wakeCaller();
        return true;
      }
      gathered_ += got;
      if (gathered_ < buf_.size() && !t_.handOverWanted && t_.chunks.empty()) return true;
    }
    return deliver();
  }

  // Hands the sink what was queued before streamTo() began, then what is gathered, each call
  // outside the lock. False when the transfer is over: given up, or refused by the sink (the
  // caller then hears the sink's error).
  bool deliver() {
    for (;;) {
      std::shared_ptr<const HttpGet::Sink> sink;
      std::vector<char> queuedPiece;
      const char* data = buf_.data();
      size_t size = 0;
      {
        std::lock_guard lk(t_.mu);
        if (t_.cancelled) return false;
        if (!t_.chunks.empty()) {
          queuedPiece = std::move(t_.chunks.front());
          t_.chunks.pop_front();
          t_.queued -= queuedPiece.size();
          const size_t offset = std::exchange(t_.frontOffset, 0);
          data = queuedPiece.data() + offset;
          size = queuedPiece.size() - offset;
        } else {
          size = std::exchange(gathered_, 0);
        }
        sink = t_.sink;
        t_.writing = true;
      }
      Status s = size > 0 ? (*sink)(data, size) : Status{};
      sink.reset();  // the last reference when the caller has given up meanwhile
      std::lock_guard lk(t_.mu);
      t_.writing = false;
      if (t_.cancelled) return false;
      if (s) {
        t_.failure = std::move(s);
        t_.callerCv.notify_one();
        return false;
      }
      t_.delivered += size;
      if (queuedPiece.empty()) {  // the gathered bytes: all is delivered
        // Only new bytes make a hand-over: the end of the body, with nothing gathered since the
        // last line, must not bring a second line with the same count.
        if (size > 0 && std::exchange(t_.handOverWanted, false)) t_.wakeCaller();
        return true;
      }
    }
  }

  void end() {
    if (length_ && received_ < *length_)
      return finish(t_, Error{"connection closed after " + std::to_string(received_) + " of " +
                                  std::to_string(*length_) + " bytes",
                              Fault::CutShort,
                              static_cast<long long>(received_),
                              {},
                              std::to_string(*length_)});
    {
      std::unique_lock lk(t_.mu);
      if (t_.cancelled) return;
      if (!t_.sink) {
        // The whole body is queued: read() takes it, or streamTo() has it written here.
        t_.ended = true;
        t_.callerCv.notify_one();
        t_.readerWaiting = true;
        t_.readerCv.wait(lk, [&] { return t_.cancelled || t_.sink || t_.chunks.empty(); });
        t_.readerWaiting = false;
        if (t_.cancelled || !t_.sink) return;
      }
    }
    if (!deliver()) return;
    std::lock_guard lk(t_.mu);
    if (t_.cancelled) return;
    t_.ended = true;
    t_.callerCv.notify_one();
  }

  Transfer& t_;
  HINTERNET request_;
  std::optional<uint64_t> length_;
  std::chrono::milliseconds ownTimeout_;
  std::vector<char> buf_ = std::vector<char>(kChunk);
  size_t gathered_ = 0;  // streamed bytes in buf_, not yet delivered
  uint64_t received_ = 0;
};

// The reader thread: every WinHTTP call with the transfer's handles happens here, and the
// handles are closed here when it returns. Once the caller has given up, it makes no further
// call (how long the one in progress can last: http_win.h).
void readResponse(std::shared_ptr<Transfer> t, RequestHandles handles, bool https,
                  std::chrono::milliseconds ownTimeout) {
  if (Status s = sendRequest(handles)) return finish(*t, std::move(s));
  if (givenUp(*t)) return;
  Result<ResponseHead> head = receiveHead(handles, https);
  const std::optional<uint64_t> length = head ? head.value().length : std::nullopt;
  if (!publishHead(*t, std::move(head))) return;
  BodyPump(*t, handles.request.get(), length, ownTimeout).run();
}

// The caller's watch, under the lock: cancels the transfer once the deadline or the stall limit
// has passed; true when it is cancelled.
bool overLimit(Transfer& t, const HttpLimits& limits, Clock::time_point deadline,
               Clock::time_point now) {
  if (t.cancelled) return true;
  if (now >= deadline) {
    t.cancel(deadlineError(limits.total));
  } else if (now >= t.lastData + limits.stall) {
    t.cancel(stallError(limits.stall));
  }
  return t.cancelled;
}

// When the caller's watch next needs a look, unless the reader wakes it first.
Clock::time_point watchDue(const Transfer& t, const HttpLimits& limits,
                           Clock::time_point deadline) {
  return std::min(t.lastData + limits.stall, deadline);
}

// Takes as much as is queued, across chunks: Wine hands the reader small pieces, and one caller
// read (one file write) per piece would cost more than the copy.
size_t takeQueued(Transfer& t, char* buf, size_t size) {
  size_t n = 0;
  while (n < size && !t.chunks.empty()) {
    const std::vector<char>& front = t.chunks.front();
    const size_t take = std::min(size - n, front.size() - t.frontOffset);
    std::memcpy(buf + n, front.data() + t.frontOffset, take);
    n += take;
    t.frontOffset += take;
    if (t.frontOffset == front.size()) {
      t.queued -= front.size();
      t.chunks.pop_front();
      t.frontOffset = 0;
    }
  }
  t.wakeReader();  // room again
  return n;
}

}  // namespace

HttpGet::HttpGet(std::shared_ptr<Transfer> t, const HttpLimits& limits, Clock::time_point deadline)
    : t_(std::move(t)), limits_(limits), deadline_(deadline) {}

HttpGet::~HttpGet() {
  std::lock_guard lk(t_->mu);
  if (!t_->cancelled) t_->cancel(Error{"cancelled"});
}

Result<std::unique_ptr<HttpGet>> HttpGet::open(const std::string& url, const HttpLimits& limits) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + limits.total;
  Result<Target> target = crackAddress(url);
  if (!target) return target.error();
  const std::string host = narrow(target.value().host);
  const std::chrono::milliseconds ownTimeout = limits.stall + kOwnTimeoutMargin;
  Result<RequestHandles> handles = openRequest(target.value(), ownTimeout);
  if (!handles) {
    Error e = handles.error();
    e.subject = host;
    return e;
  }

  auto t = std::make_shared<Transfer>();
  t->host = host;
  t->lastData = start;  // the stall clock runs from before the request
  try {
    std::thread(readResponse, t, std::move(handles).value(), target.value().https, ownTimeout)
        .detach();
  } catch (const std::system_error& e) {
    return Error{std::string("cannot start the download: ") + e.what(),
                 Fault::DownloadNotStarted,
                 e.code().value(),
                 {},
                 e.what()};
  }

  std::unique_ptr<HttpGet> get(new HttpGet(t, limits, deadline));
  std::unique_lock lk(t->mu);
  t->callerWaiting = true;
  const bool answered = t->callerCv.wait_until(lk, std::min(start + limits.stall, deadline), [&] {
    return t->headers || t->failure.has_value();
  });
  t->callerWaiting = false;
  if (!answered)
    t->cancel(Clock::now() >= deadline ? deadlineError(limits.total) : stallError(limits.stall));
  if (t->cancelReason) return *t->cancelReason;
  if (!t->headers) return *t->failure;
  return get;
}

int HttpGet::status() const {
  std::lock_guard lk(t_->mu);
  return t_->status;
}

std::optional<uint64_t> HttpGet::contentLength() const {
  std::lock_guard lk(t_->mu);
  return t_->length;
}

std::string HttpGet::contentType() const {
  std::lock_guard lk(t_->mu);
  return t_->contentType;
}

std::string hostOf(const std::string& url) {
  const Result<Target> target = crackAddress(url);
  return target ? narrow(target.value().host) : std::string();
}

const std::string& HttpGet::host() const { return t_->host; }

Error HttpGet::statusError() const {
  const int code = status();
  return Error{"HTTP " + std::to_string(code), Fault::HttpStatus, code, t_->host};
}

Result<size_t> HttpGet::read(char* buf, size_t size) {
  Transfer& t = *t_;
  std::unique_lock lk(t.mu);
  for (;;) {
    if (t.cancelReason) return *t.cancelReason;
    const Clock::time_point now = Clock::now();
    if (now >= deadline_) {
      t.cancel(deadlineError(limits_.total));
      continue;
    }
    if (!t.chunks.empty()) {
      t.lastData = now;
      return takeQueued(t, buf, size);
    }
    if (t.failure) return *t.failure;
    if (t.ended) return size_t{0};
    if (overLimit(t, limits_, deadline_, now)) continue;
    t.callerWaiting = true;
    t.callerCv.wait_until(lk, watchDue(t, limits_, deadline_));
    t.callerWaiting = false;
  }
}

Result<uint64_t> HttpGet::streamTo(Sink sink, std::chrono::milliseconds progressInterval,
                                   const ProgressClock::Now& clock,
                                   const std::function<void(uint64_t)>& onProgress) {
  Transfer& t = *t_;
  std::unique_lock lk(t.mu);
  if (t.cancelReason) return *t.cancelReason;
  // The reader writes what it queued before first, then each piece as it arrives.
  t.sink = std::make_shared<const Sink>(std::move(sink));
  t.wakeReader();

  // A line is due once the interval has passed since the copy began or since the last line.
  // Then the reader is asked to hand over what it has gathered with its next piece, and the
  // line is logged when that arrives: never during a stall, and the next interval counts from
  // the line.
  ProgressClock progress(progressInterval, clock);
  bool asked = false;
  auto askIfDue = [&] {
    if (onProgress && !asked && progress.untilDue() == ProgressClock::Clock::duration::zero())
      asked = t.handOverWanted = true;
  };
  for (;;) {
    if (t.cancelReason) return *t.cancelReason;
    if (t.failure) return *t.failure;
    if (asked && !t.handOverWanted) {  // handed over since the line became due
      asked = false;
      if (progress.due()) {
        const uint64_t delivered = t.delivered;
        askIfDue();   // at once with no interval: every hand-over gets its line
        lk.unlock();  // the reader goes on writing meanwhile
        onProgress(delivered);
        lk.lock();
        continue;
      }
    }
    if (t.ended && t.chunks.empty() && !t.writing) return t.delivered;
    const Clock::time_point now = Clock::now();
    if (overLimit(t, limits_, deadline_, now)) continue;
    askIfDue();
    // Asleep until the watch is due, the body ends, a line becomes due or (once asked) the
    // reader hands over.
    Clock::time_point wake = watchDue(t, limits_, deadline_);
    if (onProgress && !asked) wake = std::min(wake, now + progress.untilDue());
    t.callerWaiting = true;
    t.callerCv.wait_until(lk, wake);
    t.callerWaiting = false;
  }
}

}  // namespace ta
