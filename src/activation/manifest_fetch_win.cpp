#include "activation/manifest_fetch_win.h"

#include <array>
#include <cctype>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>

#include "activation/manifest_url.h"
#include "platform/http_win.h"
#include "platform/service_addresses.h"
#include "platform/text.h"

namespace ta {
namespace {

// The response body as a stream for the decoder. A failed read ends the stream and is kept,
// so the caller can tell a cut connection from a malformed document.
class HttpBodyBuffer : public std::streambuf {
 public:
  explicit HttpBodyBuffer(HttpGet& get) : get_(get) {}
  const std::optional<Error>& failure() const { return failure_; }
  // The body's first byte that is not white space, once one has arrived.
  char firstByte() const { return first_; }

 protected:
  int_type underflow() override {
    if (failure_) return traits_type::eof();
    Result<size_t> got = get_.read(buffer_.data(), buffer_.size());
    if (!got) {
      failure_ = got.error();
      return traits_type::eof();
    }
    if (got.value() == 0) return traits_type::eof();
    for (size_t i = 0; !first_ && i < got.value(); ++i)
      if (!std::isspace(static_cast<unsigned char>(buffer_[i]))) first_ = buffer_[i];
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got.value());
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  HttpGet& get_;
  std::array<char, 16 * 1024> buffer_;
  std::optional<Error> failure_;
  char first_ = 0;
};

// A web page came where the manifest was wanted: a sign-in page of a hotel's or a public
// network, or a filter's. Told by the answer's own type or by a body that opens with a tag; the
// decoder's error stays the text.
bool isWebPage(const HttpGet& get, const HttpBodyBuffer& body) {
  return toLowerASCII(get.contentType()).rfind("text/html", 0) == 0 || body.firstByte() == '<';
}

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
  if (get.status() != 200) {
    Error e = get.statusError();
    if (e.code == 404) e.fault = Fault::UnitUnknown;  // the service knows no such unit
    return e;
  }

  HttpBodyBuffer body(get);
  std::istream in(&body);
  Result<Manifest> manifest = decodeManifest(in);
  if (body.failure()) return *body.failure();
  if (!manifest && manifest.error().fault == Fault::JSONSyntax && isWebPage(get, body)) {
    Error e = manifest.error();
    e.fault = Fault::WebPage;
    e.subject = get.host();
    return e;
  }
  return manifest;
}

}  // namespace ta
