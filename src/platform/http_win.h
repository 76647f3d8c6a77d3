// Windows only. A streaming HTTP(S) GET over WinHTTP, bounded by a stall limit and an overall
// deadline that hold even where WinHTTP's own time-outs do not (Wine).
//
// The blocking WinHTTP calls run on a reader thread that hands each chunk to the caller. The
// caller waits on its own condition with the two limits; when one expires it cancels the
// transfer, closes the handles and returns at once. The reader drops whatever arrives later and
// ends when its call returns, so no caller ever waits on a blocked WinHTTP call.
//
// The system proxy settings apply, certificates are checked, redirects follow WinHTTP's default
// policy except that a redirect from HTTPS to plain HTTP is refused. The request carries no
// headers of the program's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace ta {

struct HttpLimits {
  std::chrono::milliseconds stall;  // longest time without data (also covers connect + headers)
  std::chrono::milliseconds total;  // whole exchange, from open() on
};

class HttpGet {
 public:
  struct Transfer;  // shared with the reader thread

  // Sends GET `url` and waits for the response headers, within the limits.
  static Result<std::unique_ptr<HttpGet>> open(const std::string& url, const HttpLimits& limits);

  int status() const;
  std::optional<uint64_t> contentLength() const;  // absent or 0 -> nullopt

  // Reads the next bytes of the body into buf (at most size). 0 means end of body.
  // A body that ends before its Content-Length, a stall or the deadline is an error.
  Result<size_t> read(char* buf, size_t size);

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

// Short texts for WinHTTP's error codes (the system has none for them under Wine).
std::string httpErrorText(unsigned long code);

// "cancelled: no data for 30 s" / "cancelled: time limit of 7200 s reached"
std::string stallErrorText(std::chrono::milliseconds stall);
std::string deadlineErrorText(std::chrono::milliseconds total);

}  // namespace ta
