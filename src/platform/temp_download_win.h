// Windows only. Downloads one address into a new temporary file: the common part of the adb
// archive download and the component download.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/files_win.h"
#include "platform/http_win.h"
#include "platform/progress_clock.h"
#include "platform/result.h"

namespace ta {

// The limits of every download the program makes (components and the adb archive): 30 seconds
// without data, two hours in all.
inline constexpr HttpLimits kDownloadLimits{std::chrono::seconds(30), std::chrono::seconds(7200)};

struct TempDownload {
  std::string url;
  std::string folder;   // where the file is created
  std::string pattern;  // its name, with one "*" for the random part ("act_*.apk")
  HttpLimits limits;
  // Called on the calling thread when `progressInterval` has passed since the copy began or
  // since the last call and more was written since: bytes written so far, and the announced
  // length if any.
  std::function<void(uint64_t written, std::optional<uint64_t> announced)> onProgress;
  std::chrono::milliseconds progressInterval{3000};
  ProgressClock::Now now;  // the progress clock's time source; tests replace it
};

// Only status 200 is accepted ("HTTP %d" otherwise; then no file is created). The body is
// written into the file on the download's reader thread as it arrives (HttpGet::streamTo).
// Returns the full path of the closed file, which the caller deletes; on any failure the partial
// file is deleted and the error returned. Until the download is complete the file is marked for
// deletion, so the system deletes it should the process end during the download.
Result<std::string> downloadToNewTempFile(const TempDownload& d);

// The same, but the complete file stays open and marked for deletion: it goes with the object
// or with the process, whichever ends first, and is read through the object.
Result<TempFile> downloadToOpenTempFile(const TempDownload& d);

}  // namespace ta
