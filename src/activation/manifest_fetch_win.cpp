#include "activation/manifest_fetch_win.h"

#include <array>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>

#include "activation/manifest_url.h"
#include "platform/http_win.h"
#include "platform/service_addresses.h"

namespace ta {
namespace {

// The response body as a stream for the decoder. A failed read ends the stream and is kept,
// so the caller can tell a cut connection from a malformed document.
class HttpBodyBuffer : public std::streambuf {
 public:
  explicit HttpBodyBuffer(HttpGet& get) : get_(get) {}
  const std::optional<Error>& failure() const { return failure_; }

 protected:
  int_type underflow() override {
    if (failure_) return traits_type::eof();
    Result<size_t> got = get_.read(buffer_.data(), buffer_.size());
    if (!got) {
      failure_ = got.error();
      return traits_type::eof();
    }
    if (got.value() == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got.value());
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  HttpGet& get_;
  std::array<char, 16 * 1024> buffer_;
  std::optional<Error> failure_;
};

}  // namespace

Result<Manifest> fetchManifest(const std::string& androidID) {
  return fetchManifest(build::manifestBaseURL(), androidID, kManifestLimit);
}

Result<Manifest> fetchManifest(const std::string& baseURL, const std::string& androidID,
                               std::chrono::milliseconds limit) {
  // The limit also serves as the stall limit: no single wait can outlast the whole exchange.
  auto opened = HttpGet::open(manifestURL(baseURL, androidID), HttpLimits{limit, limit});
  if (!opened) return opened.error();
  HttpGet& get = *opened.value();
  if (get.status() != 200) return Error{"HTTP " + std::to_string(get.status())};

  HttpBodyBuffer body(get);
  std::istream in(&body);
  Result<Manifest> manifest = decodeManifest(in);
  if (body.failure()) return *body.failure();
  return manifest;
}

}  // namespace ta
