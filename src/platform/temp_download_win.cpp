#include "platform/temp_download_win.h"

#include <memory>

namespace ta {

Result<TempFile> downloadToOpenTempFile(const TempDownload& d) {
  auto opened = HttpGet::open(d.url, d.limits);
  if (!opened) return opened.error();
  HttpGet& get = *opened.value();
  if (get.status() != 200) return get.statusError();

  auto created = TempFile::create(d.folder, d.pattern);
  if (!created) return created.error();
  // Deleted on every way out but the last. The reader thread writes each piece as it arrives,
  // and shares the file: a write still in progress when this thread gives up (a stuck disk)
  // keeps it until that write returns, then it goes.
  auto file = std::make_shared<TempFile>(std::move(created).value());

  // This thread keeps the watch and reports progress.
  const std::optional<uint64_t> announced = get.contentLength();
  std::function<void(uint64_t)> progress;
  if (d.onProgress) progress = [&](uint64_t written) { d.onProgress(written, announced); };
  Result<uint64_t> got =
      get.streamTo([file](const char* data, size_t size) { return file->write(data, size); },
                   d.progressInterval, d.now, progress);
  if (!got) return got.error();
  return std::move(*file);  // complete: the reader writes no more
}

Result<std::string> downloadToNewTempFile(const TempDownload& d) {
  Result<TempFile> file = downloadToOpenTempFile(d);
  if (!file) return file.error();
  return file.value().keep();
}

}  // namespace ta
