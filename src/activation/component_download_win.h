// Windows only. Fetching a manifest step's component into a new temporary file.
#pragma once

#include <string>

#include "platform/http_win.h"
#include "platform/result.h"

namespace ta {

// The name of a downloaded component in the user's temporary directory.
inline constexpr const char* kComponentFilePattern = "act_*.apk";

// Downloads `url` into a new "act_*.apk" in the user's temporary directory and returns its full
// path; the caller deletes the file. While the bytes arrive, logs a progress line at most every
// 3 seconds naming the step (`number` of `count`, `name`). On failure no file remains.
Result<std::string> downloadToTemp(const std::string& url, int number, int count,
                                   const std::string& name);

// The same within other limits (tests).
Result<std::string> downloadToTempWithin(const std::string& url, int number, int count,
                                         const std::string& name, const HttpLimits& limits);

}  // namespace ta
