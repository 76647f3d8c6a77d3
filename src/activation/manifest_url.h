// The manifest service's request address. Portable.
#pragma once

#include <string>
#include <string_view>

namespace ta {

// Escapes text as one URL query value: every byte except the unreserved ALPHA / DIGIT / "-" /
// "." / "_" / "~" becomes %XX, so nothing in it can end the value or add a parameter.
std::string escapeQueryValue(std::string_view text);

// `base` (scheme and host, no trailing slash) + "/api/activator/download?device_id=" + the
// escaped Android ID. A hexadecimal ID stands in it unchanged.
std::string manifestURL(std::string_view base, std::string_view androidID);

}  // namespace ta
