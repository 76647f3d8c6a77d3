#include "platform/temp_download_win.h"

#include <vector>

#include "platform/files_win.h"

namespace ta {

Result<std::string> downloadToNewTempFile(const TempDownload& d) {
  auto opened = HttpGet::open(d.url, d.limits);
  if (!opened) return opened.error();
  HttpGet& get = *opened.value();
  if (get.status() != 200) return Error{"HTTP " + std::to_string(get.status())};

  auto created = TempFile::create(d.folder, d.pattern);
  if (!created) return created.error();
  TempFile& file = created.value();  // deleted on every way out but the last

  const std::optional<uint64_t> announced = get.contentLength();
  std::vector<char> buf(64 * 1024);
  uint64_t written = 0;
  ProgressClock progress(d.progressInterval, d.now);
  for (;;) {
    Result<size_t> got = get.read(buf.data(), buf.size());
    if (!got) return got.error();
    if (got.value() == 0) break;
    if (Status s = file.write(buf.data(), got.value())) return *s;
    written += got.value();
    if (d.onProgress && progress.due()) d.onProgress(written, announced);
  }
  return file.keep();
}

}  // namespace ta
