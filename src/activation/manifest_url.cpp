/*
 * Builds the manifest request address by appending the percent-escaped ID to a fixed path on the
 * given base.
 */
#include "activation/manifest_url.h"

namespace ta {

std::string escapeQueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be signed, and a negative value would index outside kHex; as unsigned, 0xC3
    // gives digits 12 and 3, hence "%C3".
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::string manifestURL(std::string_view base, std::string_view androidID) {
  return std::string(base) + "/api/activator/download?device_id=" + escapeQueryValue(androidID);
}

}  // namespace ta
