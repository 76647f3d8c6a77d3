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

#include "platform/text.h"
#include "platform/text_win.h"

namespace ta {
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
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "server certificate revoked";
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      return "server certificate revocation check failed";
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

// The state the caller and the reader thread share. Every field is guarded by `mu`.
struct HttpGet::Transfer {
  std::mutex mu;
  std::condition_variable cv;
  // Closed once, by whoever finishes or cancels first.
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  bool cancelled = false;             // the caller gave up: the reader drops everything
  std::optional<Error> cancelReason;  // what the caller's later reads return
  bool headers = false;
  int status = 0;
  std::optional<uint64_t> length;
  std::deque<std::vector<char>> chunks;  // received, not yet read by the caller
  size_t frontOffset = 0;                // bytes of chunks.front() already read
  size_t queued = 0;                     // bytes in chunks
  // Set by streamTo(): the reader delivers here instead of queueing. It writes under `mu`, so
  // a caller that cancels knows nothing more is written once it holds the lock.
  const HttpGet::Sink* sink = nullptr;
  uint64_t delivered = 0;        // bytes the sink has taken
  bool ended = false;            // the whole body is in `chunks` or delivered
  std::optional<Error> failure;  // the reader's error, after the chunks before it
  Clock::time_point lastData;    // last chunk received, taken or delivered; the stall clock
  // Who sleeps on `cv`. A wake-up costs a system call under Wine, so each side wakes the other
  // only when it actually sleeps and wants to hear of the next chunk: a busy caller collects
  // several chunks in one read, and a streaming caller sleeps through the whole body.
  bool callerWaiting = false;
  bool readerWaiting = false;
  std::chrono::milliseconds ownTimeout{0};

  void closeHandles() {
    for (HINTERNET* h : {&request, &connection, &session}) {
      if (*h) WinHttpCloseHandle(std::exchange(*h, nullptr));
    }
  }
  void cancel(Error reason) {
    cancelled = true;
    cancelReason = std::move(reason);
    closeHandles();
    chunks.clear();
    queued = 0;
    cv.notify_all();
  }
  ~Transfer() { closeHandles(); }
};

namespace {

using Transfer = HttpGet::Transfer;

// The request handle while the transfer goes on; nullptr once the caller gave up.
HINTERNET liveRequest(Transfer& t) {
  std::lock_guard lk(t.mu);
  return t.cancelled ? nullptr : t.request;
}

void finishLocked(Transfer& t, std::optional<Error> failure) {
  if (t.cancelled) return;
  if (failure) {
    t.failure = std::move(failure);
  } else {
    t.ended = true;
  }
  t.closeHandles();
  t.cv.notify_all();
}

// Hands streamed bytes to the sink; the caller holds `mu` and has checked `cancelled`.
Status deliverLocked(Transfer& t, const char* data, size_t size) {
  if (size == 0) return {};
  if (Status s = (*t.sink)(data, size)) return s;
  t.delivered += size;
  return {};
}

void finish(Transfer& t, std::optional<Error> failure) {
  std::lock_guard lk(t.mu);
  finishLocked(t, std::move(failure));
}

// The reader thread: every blocking WinHTTP call happens here.
void readResponse(std::shared_ptr<Transfer> t, bool https) {
  HINTERNET h = liveRequest(*t);
  if (!h) return;
  if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(h, nullptr))
    return finish(*t, Error{httpErrorText(GetLastError())});
  if (!(h = liveRequest(*t))) return;

  // The redirect policy already refuses the step from HTTPS to plain HTTP; where the system
  // tells the final address, it is checked as well. An unknown address is no evidence of a
  // redirect: refusing it would refuse every HTTPS answer under Wine.
  if (https) {
    const std::optional<std::wstring> url = finalURL(h);
    if (url && url->rfind(L"https:", 0) != 0)
      return finish(*t, Error{"redirect from HTTPS to plain HTTP refused"});
  }
  DWORD status = 0, size = sizeof(status);
  if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return finish(*t, Error{"invalid server response"});
  // With a transfer coding the length is the chunks', and Content-Length does not apply.
  std::optional<uint64_t> length;
  if (!queryHeader(h, WINHTTP_QUERY_TRANSFER_ENCODING)) {
    if (auto text = queryHeader(h, WINHTTP_QUERY_CONTENT_LENGTH)) length = parseLength(*text);
  }
  std::chrono::milliseconds ownTimeout;
  {
    std::lock_guard lk(t->mu);
    if (t->cancelled) return;
    t->headers = true;
    t->status = static_cast<int>(status);
    t->length = length;
    t->lastData = Clock::now();
    ownTimeout = t->ownTimeout;
    t->cv.notify_all();
  }

  // One buffer for the whole body. A queued piece is copied out of it at once; streamed pieces
  // gather in it and go to the sink a full buffer at a time: Wine hands over at most 8 KiB per
  // read, and a file write for each would be eight times the writes of a 64 KiB loop.
  std::vector<char> buf(kChunk);
  size_t gathered = 0;  // streamed bytes in buf, not yet delivered
  uint64_t received = 0;
  for (;;) {
    {
      std::unique_lock lk(t->mu);
      t->readerWaiting = true;
      t->cv.wait(lk, [&] { return t->cancelled || t->sink || t->queued < kMaxQueued; });
      t->readerWaiting = false;
      if (t->cancelled) return;
      h = t->request;
    }
    const Clock::time_point callStart = Clock::now();
    // Only what is there: a read for more would wait for it under Wine, and the stall clock
    // must see every piece as it arrives.
    DWORD avail = 0;
    if (!WinHttpQueryDataAvailable(h, &avail))
      return finish(*t, Error{httpErrorText(GetLastError())});
    DWORD got = 0;
    if (avail > 0) {
      if (!(h = liveRequest(*t))) return;
      const DWORD room = static_cast<DWORD>(buf.size() - gathered);
      if (!WinHttpReadData(h, buf.data() + gathered, std::min(avail, room), &got))
        return finish(*t, Error{httpErrorText(GetLastError())});
    }
    if (got == 0) {
      // Wine reports its own receive time-out as the end of the body.
      if (Clock::now() - callStart >= ownTimeout)
        return finish(*t, Error{stallErrorText(ownTimeout)});
      if (length && received < *length)
        return finish(*t, Error{"connection closed after " + std::to_string(received) + " of " +
                                std::to_string(*length) + " bytes"});
      std::lock_guard lk(t->mu);
      if (t->cancelled) return;
      return finishLocked(*t, deliverLocked(*t, buf.data(), gathered));
    }
    received += got;
    std::lock_guard lk(t->mu);
    if (t->cancelled) return;
    bool news = true;
    if (t->sink) {
      gathered += got;
      news = gathered == buf.size();
      if (news) {
        if (Status s = deliverLocked(*t, buf.data(), std::exchange(gathered, 0)))
          return finishLocked(*t, std::move(s));
      }
    } else {
      t->chunks.emplace_back(buf.data(), buf.data() + got);
      t->queued += got;
    }
    t->lastData = Clock::now();
    if (news && t->callerWaiting) t->cv.notify_all();
  }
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

  const std::wstring wurl = widen(url);
  URL_COMPONENTS uc{};
  uc.dwStructSize = sizeof(uc);
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = DWORD(-1);
  if (wurl.empty() || !WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &uc) ||
      uc.dwHostNameLength == 0)
    return Error{"invalid address \"" + url + "\""};
  if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS)
    return Error{"unsupported address \"" + url + "\""};
  const bool https = uc.nScheme == INTERNET_SCHEME_HTTPS;
  const std::wstring host(uc.lpszHostName, uc.dwHostNameLength);
  std::wstring path(uc.lpszUrlPath, uc.dwUrlPathLength);
  path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  auto t = std::make_shared<Transfer>();
  // No agent string: the request carries no headers of the program's own.
  t->session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  if (!t->session)  // before Windows 8.1
    t->session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
  if (!t->session) return Error{httpErrorText(GetLastError())};
  t->ownTimeout = limits.stall + kOwnTimeoutMargin;
  const int own = static_cast<int>(std::min<int64_t>(t->ownTimeout.count(), INT_MAX));
  WinHttpSetTimeouts(t->session, own, own, own, own);
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(t->session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));

  t->connection = WinHttpConnect(t->session, host.c_str(), uc.nPort, 0);
  if (t->connection)
    t->request =
        WinHttpOpenRequest(t->connection, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, https ? WINHTTP_FLAG_SECURE : 0);
  if (!t->request) return Error{httpErrorText(GetLastError())};

  try {
    std::thread(readResponse, t, https).detach();
  } catch (const std::system_error& e) {
    return Error{std::string("cannot start the download: ") + e.what()};
  }

  std::unique_ptr<HttpGet> get(new HttpGet(t, limits, deadline));
  std::unique_lock lk(t->mu);
  const Clock::time_point headersDue = std::min(start + limits.stall, deadline);
  if (!t->cv.wait_until(lk, headersDue, [&] { return t->headers || t->failure.has_value(); }))
    t->cancel(Error{Clock::now() >= deadline ? deadlineErrorText(limits.total)
                                             : stallErrorText(limits.stall)});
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

Result<size_t> HttpGet::read(char* buf, size_t size) {
  Transfer& t = *t_;
  std::unique_lock lk(t.mu);
  for (;;) {
    if (t.cancelReason) return *t.cancelReason;
    const Clock::time_point now = Clock::now();
    if (now >= deadline_) {
      t.cancel(Error{deadlineErrorText(limits_.total)});
      continue;
    }
    if (!t.chunks.empty()) {
      // Take as much as is queued, across chunks: Wine hands the reader small pieces, and one
      // caller read (one file write) per piece would cost more than the copy.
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
      if (t.readerWaiting) t.cv.notify_all();  // room for the reader again
      t.lastData = now;
      return n;
    }
    if (t.failure) return *t.failure;
    if (t.ended) return size_t{0};
    if (now >= t.lastData + limits_.stall) {
      t.cancel(Error{stallErrorText(limits_.stall)});
      continue;
    }
    t.callerWaiting = true;
    t.cv.wait_until(lk, std::min(t.lastData + limits_.stall, deadline_));
    t.callerWaiting = false;
  }
}

Result<uint64_t> HttpGet::streamTo(const Sink& sink, std::chrono::milliseconds progressInterval,
                                   const ProgressClock::Now& clock,
                                   const std::function<void(uint64_t)>& onProgress) {
  Transfer& t = *t_;
  std::unique_lock lk(t.mu);
  if (t.cancelReason) return *t.cancelReason;
  // What the reader queued before comes first; it waits for the lock meanwhile, so the order
  // holds when it turns to the sink.
  for (const std::vector<char>& chunk : t.chunks) {
    const size_t offset = std::exchange(t.frontOffset, 0);
    if (Status s = sink(chunk.data() + offset, chunk.size() - offset)) {
      t.cancel(*s);
      return *s;
    }
    t.delivered += chunk.size() - offset;
  }
  t.chunks.clear();
  t.queued = 0;
  t.sink = &sink;
  if (t.readerWaiting) t.cv.notify_all();

  ProgressClock progress(progressInterval, clock);
  uint64_t reported = 0;
  bool lineDue = false;  // an interval has passed: report at the next delivery
  for (;;) {
    if (t.cancelReason) return *t.cancelReason;
    if (t.failure) return *t.failure;
    if (onProgress) {
      if (!lineDue) lineDue = progress.due();
      if (lineDue && t.delivered > reported) {
        reported = t.delivered;
        lineDue = false;
        lk.unlock();  // the reader goes on writing meanwhile
        onProgress(reported);
        lk.lock();
        continue;
      }
    }
    if (t.ended) return t.delivered;
    const Clock::time_point now = Clock::now();
    if (now >= deadline_) {
      t.cancel(Error{deadlineErrorText(limits_.total)});
      continue;
    }
    if (now >= t.lastData + limits_.stall) {
      t.cancel(Error{stallErrorText(limits_.stall)});
      continue;
    }
    // Asleep until the watch is due, the body ends, or (with a line due) the next delivery;
    // otherwise woken once per interval to see whether a line is due.
    Clock::time_point wake = std::min(t.lastData + limits_.stall, deadline_);
    if (onProgress && !lineDue) wake = std::min(wake, now + progressInterval);
    t.callerWaiting = lineDue;
    t.cv.wait_until(lk, wake);
    t.callerWaiting = false;
  }
}

}  // namespace ta
