// Windows only. A streaming HTTP(S) GET over WinHTTP, bounded by a stall limit and an overall
// deadline that hold even where WinHTTP's own time-outs do not (Wine). This is the one account
// of how a transfer works; the README and the code point here.
//
// The blocking WinHTTP calls run on a reader thread, which owns the transfer's handles: it alone
// uses them and closes them, when its last call has returned. The caller waits on its own
// condition with the two limits; when one expires it marks the transfer cancelled and returns at
// once. It never closes the handles itself: under Wine that does not end a blocked call, and the
// handle values are handed out again at once, so the reader's next call would reach the next
// transfer's request. The reader drops whatever arrives later, makes no further call and ends
// when the call in progress returns: when the server answers or lets go, or at the latest at
// WinHTTP's own time-out, set 5 s above the stall limit for each stage of the call (name lookup,
// connecting, sending, waiting for the response headers, a read). So given-up transfers cannot
// pile up: each holds one thread and one connection for at most a few times that time-out.
//
// The body comes either piece by piece through read() (the reader queues a little ahead), or
// whole through streamTo(), where the reader thread writes it to a sink (a file) itself, 64 KiB
// at a time and outside the lock, and the caller only keeps the watch: a bulk download then
// costs no hand-off between threads per piece, and a write stuck on a slow disk holds up
// neither the limits nor a cancellation.
//
// The stall clock starts before the request is sent: connecting, the response headers and the
// first body bytes must all come within the first stall interval; after that each body piece
// restarts it.
//
// The system proxy settings apply, certificates are checked, redirects follow WinHTTP's default
// policy except that a redirect from HTTPS to plain HTTP is refused. The request carries no
// headers of the program's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/progress_clock.h"
#include "platform/result.h"

namespace ta {

struct HttpLimits {
  std::chrono::milliseconds stall;  // longest time without data (also covers connect + headers)
  std::chrono::milliseconds total;  // whole exchange, from open() on
};

// The host of `url` as a request to it names it ("dl.google.com" of
// "https://dl.google.com/android/…"); empty for an address that is none.
std::string hostOf(const std::string& url);

class HttpGet {
 public:
  struct Transfer;  // shared with the reader thread

  // Sends GET `url` and waits for the response headers, within the limits.
  static Result<std::unique_ptr<HttpGet>> open(const std::string& url, const HttpLimits& limits);

  int status() const;
  std::optional<uint64_t> contentLength() const;  // absent or 0 -> nullopt
  std::string contentType() const;                // as the server gave it; empty when absent
  const std::string& host() const;                // the host asked (every error names it)
  // "HTTP %d" with the status, for an answer the caller does not take.
  Error statusError() const;

  // Reads the next bytes of the body into buf (at most size). 0 means end of body.
  // A body that ends before its Content-Length, a stall or the deadline is an error.
  Result<size_t> read(char* buf, size_t size);

  // Takes the body in pieces of up to 64 KiB on the reader thread, outside the transfer's lock:
  // a write held up by a slow disk holds up neither the caller's limits nor a cancellation. No
  // call begins once the transfer is cancelled or streamTo() has returned, but a call in progress
  // then ends on its own time: so the sink owns what it writes to (a shared file object), and
  // goes when that last call has returned. An error it returns ends the transfer with that
  // error. A piece is smaller when a progress line is due.
  using Sink = std::function<Status(const char* data, size_t size)>;

  // Delivers the rest of the body (after anything read() returned) to `sink` and waits for its
  // end within the limits, with the same errors as read(); returns the bytes delivered.
  // `onProgress`, if given, is called on this thread with the bytes delivered so far: when
  // `progressInterval` (timed by `clock`, see ProgressClock) has passed since the call began or
  // since the last line, at the next piece that arrives, which is handed to the sink at once
  // however small (the last piece included). So lines come about once per interval while bytes
  // flow, none during a stall, never two within one interval, and none for the end as such.
  // Call it at most once, and read() no more after it.
  Result<uint64_t> streamTo(Sink sink, std::chrono::milliseconds progressInterval = {},
                            const ProgressClock::Now& clock = nullptr,
                            const std::function<void(uint64_t delivered)>& onProgress = nullptr);

  ~HttpGet();  // abandons an unfinished transfer at once, never waits on a blocked WinHTTP call

  HttpGet(const HttpGet&) = delete;
  HttpGet& operator=(const HttpGet&) = delete;

 private:
  HttpGet(std::shared_ptr<Transfer> t, const HttpLimits& limits,
          std::chrono::steady_clock::time_point deadline);

  std::shared_ptr<Transfer> t_;
  HttpLimits limits_;
  std::chrono::steady_clock::time_point deadline_;
};

// Errors carry a Fault and its code (result.h): Network with the ERROR_WINHTTP_* code,
// SecureFailure with the status callback's reasons, Stalled, Deadline, CutShort, ...; each names
// the host asked as its subject.

// Short texts for WinHTTP's error codes (the system has none for them under Wine).
std::string httpErrorText(unsigned long code);

// "cancelled: no data for 30 s" / "cancelled: time limit of 7200 s reached"
std::string stallErrorText(std::chrono::milliseconds stall);
std::string deadlineErrorText(std::chrono::milliseconds total);

}  // namespace ta
