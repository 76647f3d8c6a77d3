/*
 * Describes a component download as a TempDownload and hands it to downloadToNewTempFile, whose
 * progress reports go both to the work display and to the log as a step line.
 */
#include "activation/component_download_win.h"

#include "model/text_format.h"
#include "model/ui.h"
#include "platform/files_win.h"
#include "platform/temp_download_win.h"

namespace ta {

Result<std::string> downloadToTemp(const std::string& url, int number, int count,
                                   const std::string& name) {
  return downloadToTempWithin(url, number, count, name, kDownloadLimits);
}

Result<std::string> downloadToTempWithin(const std::string& url, int number, int count,
                                         const std::string& name, const HttpLimits& limits) {
  auto folder = tempDirectory();
  // Without a temporary directory the error is returned before any download is set up.
  if (!folder) return folder.error();
  TempDownload d;
  d.url = url;
  d.folder = folder.value();
  d.pattern = kComponentFilePattern;
  d.limits = limits;
  d.onProgress = [&](uint64_t written, std::optional<uint64_t> announced) {
    // The line keeps its figures and is rendered again in whatever language is chosen later.
    reportWork([written, announced](WorkProgress& w) { w.stepBytes(written, announced); });
    // Copied into locals because the log line's function takes its values by copy, `name`
    // included: it may be rendered after this call has returned, when references to the parameters
    // would dangle.
    const int64_t n = number, c = count, mb = wholeMB(written);
    if (announced) {
      logL([n, c, name, mb, all = wholeMB(*announced)](const Lang& l) {
        return formatText(l.StepProgress, {n, c, std::string_view(name), mb, all});
      });
    } else {
      logL([n, c, name, mb](const Lang& l) {
        return formatText(l.StepProgressUnk, {n, c, std::string_view(name), mb});
      });
    }
  };
  return downloadToNewTempFile(d);
}

}  // namespace ta
