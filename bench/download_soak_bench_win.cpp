// Back-to-back downloads through the program's own download path (HttpGet::streamTo into a new
// temporary file, with the program's limits and a progress line every 3 s), to count stalls: a
// download that a fast local server should finish in well under a second but that ends only at
// the stall limit. Run it while the machine is loaded (a parallel build, say).
//
// Usage: bench_download_soak.exe [count] [base URL]
//   With a base URL (the simulated services, sim/service.py), it alternates between the
//   Platform-Tools archive and the two components; without, it fetches a 3 MiB body from an
//   in-process server.
// Prints one line per slow download (over 5 s) and a summary; exits 1 if any download failed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "activation/component_download_win.h"
#include "bench/component_server_win.h"
#include "platform/files_win.h"
#include "platform/http_win.h"
#include "platform/temp_download_win.h"
#include "test_support/fresh_folder_win.h"

using namespace ta;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 500;
  if (count <= 0) return 2;
  std::vector<std::string> urls;
  std::unique_ptr<test::LocalHttpServer> local;
  if (argc > 2) {
    const std::string base = argv[2];
    urls = {base + "/android/repository/platform-tools-latest-windows.zip",
            base + "/components/wifi_enabler.apk", base + "/components/hidden_settings.apk"};
  } else {
    auto started = bench::componentServer(3);
    if (!started) return 1;
    local = std::move(started.value());
    urls = {local->url("/component.apk")};
  }

  test::FreshFolder folder;
  std::vector<double> seconds;
  std::map<std::string, int> failures;
  int lines = 0;
  const Clock::time_point soakStart = Clock::now();
  for (int i = 0; i < count; ++i) {
    TempDownload d;
    d.url = urls[static_cast<size_t>(i) % urls.size()];
    d.folder = folder.path();
    d.pattern = "soak_*.bin";
    d.limits = kDownloadLimits;
    d.onProgress = [&](uint64_t, std::optional<uint64_t>) { ++lines; };
    const Clock::time_point start = Clock::now();
    Result<std::string> got = downloadToNewTempFile(d);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    seconds.push_back(took);
    if (got) deleteFile(got.value());
    if (!got) ++failures[got.error().text];
    if (took > 5.0 || !got)
      std::printf("download %d (%s): %.2f s, %s\n", i, d.url.c_str(), took,
                  got ? "complete" : got.error().text.c_str());
  }
  std::sort(seconds.begin(), seconds.end());
  const double total = std::chrono::duration<double>(Clock::now() - soakStart).count();
  int failed = 0;
  for (const auto& [text, n] : failures) failed += n;
  const int stalls = failures[stallErrorText(kDownloadLimits.stall)];
  std::printf(
      "%d downloads in %.0f s: %d failed, %d stalls; median %.3f s, 99th percentile %.3f s, "
      "slowest %.3f s, over 5 s: %d; progress lines %d\n",
      count, total, failed, stalls, seconds[seconds.size() / 2], seconds[seconds.size() * 99 / 100],
      seconds.back(),
      static_cast<int>(
          std::count_if(seconds.begin(), seconds.end(), [](double s) { return s > 5; })),
      lines);
  for (const auto& [text, n] : failures)
    if (n) std::printf("  %d x %s\n", n, text.c_str());
  return failed ? 1 : 0;
}
