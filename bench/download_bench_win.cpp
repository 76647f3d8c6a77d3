// Component download throughput from the local test server: the program's component download
// (WinHTTP on a reader thread that writes a new temporary file, the caller keeping the stall
// watchdog and the deadline), against a bare synchronous WinHTTP read loop of 64 KiB reads into
// a file. Same body, same server, alternating rounds; the first pair is not counted. Each
// round's figures are printed too: on shared cores the ratio within a round wanders less than
// the absolute figures.
// Usage: bench_download.exe [MiB] [rounds]
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "activation/component_download_win.h"
#include "bench/bench_stats.h"
#include "bench/component_server_win.h"
#include "platform/files_win.h"
#include "platform/text_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"

using namespace ta;
using namespace ta::bench;

namespace {

// The floor: GET, then ReadData into one 64 KiB buffer and WriteFile, until the body ends.
// With `query`, each read asks only for what WinHttpQueryDataAvailable reports (for comparison:
// the program's reader thread reads that way).
uint64_t bareLoopToFile(uint16_t port, const wchar_t* path, const std::wstring& file,
                        bool query = false) {
  HINTERNET s = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET c = s ? WinHttpConnect(s, L"127.0.0.1", port, 0) : nullptr;
  HINTERNET r = c ? WinHttpOpenRequest(c, L"GET", path, nullptr, nullptr, nullptr, 0) : nullptr;
  HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  uint64_t total = 0;
  if (r && out != INVALID_HANDLE_VALUE && WinHttpSendRequest(r, nullptr, 0, nullptr, 0, 0, 0) &&
      WinHttpReceiveResponse(r, nullptr)) {
    std::vector<char> buf(64 * 1024);
    for (;;) {
      DWORD got = 0, written = 0, avail = static_cast<DWORD>(buf.size());
      if (query && (!WinHttpQueryDataAvailable(r, &avail) || avail == 0)) break;
      avail = std::min<DWORD>(avail, static_cast<DWORD>(buf.size()));
      if (!WinHttpReadData(r, buf.data(), avail, &got) || got == 0) break;
      if (!WriteFile(out, buf.data(), got, &written, nullptr) || written != got) break;
      total += got;
    }
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (r) WinHttpCloseHandle(r);
  if (c) WinHttpCloseHandle(c);
  if (s) WinHttpCloseHandle(s);
  return total;
}

uint64_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &d)) return 0;
  return (uint64_t{d.nFileSizeHigh} << 32) | d.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
  const int mib = argc > 1 ? std::atoi(argv[1]) : 256;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (mib <= 0 || rounds <= 0) return 2;
  auto started = componentServer(mib);
  if (!started) return 1;
  test::LocalHttpServer& server = *started.value();
  const uint64_t want = uint64_t(mib) << 20;

  test::FreshFolder folder;
  test::TempDirOverride temp(folder.path());    // the component lands in the temporary folder
  std::vector<double> subject, floor, queried;  // MiB/s
  int failures = 0;
  for (int i = 0; i <= rounds; ++i) {
    auto t0 = Clock::now();
    Result<std::string> file = downloadToTemp(server.url("/component.apk"), 1, 1, "bench");
    const double subjectMs = msSince(t0);
    if (!file || fileSize(file.value()) != want) {
      ++failures;
    } else if (i > 0) {
      subject.push_back(mib / (subjectMs / 1000));
    }
    if (file) deleteFile(file.value());

    const std::string bare = joinPath(folder.path(), "bare.bin");
    t0 = Clock::now();
    const uint64_t got = bareLoopToFile(server.port(), L"/component.apk", widen(bare));
    const double floorMs = msSince(t0);
    if (got != want || fileSize(bare) != want) {
      ++failures;
    } else if (i > 0) {
      floor.push_back(mib / (floorMs / 1000));
    }
    deleteFile(bare);

    t0 = Clock::now();
    const uint64_t q = bareLoopToFile(server.port(), L"/component.apk", widen(bare), true);
    const double queriedMs = msSince(t0);
    if (q == want && i > 0) queried.push_back(mib / (queriedMs / 1000));
    deleteFile(bare);
    std::printf(
        "round %d: program %.0f MiB/s, floor %.0f MiB/s (%.2fx), queried loop %.0f MiB/s%s\n", i,
        mib / (subjectMs / 1000), mib / (floorMs / 1000), floorMs / subjectMs,
        mib / (queriedMs / 1000), i == 0 ? " (not counted)" : "");
  }
  const double s = median(subject), f = median(floor);
  printRow("component download of " + std::to_string(mib) + " MiB from a local server",
           fmt("%.0f MiB/s", s), fmt("%.0f MiB/s", f), fmt("%.2fx", s / f), ">= 0.9x",
           failures == 0 && s / f >= 0.9);
  printRow("  bare loop reading what QueryDataAvailable reports (info)", fmt("%.0f MiB/s", s),
           fmt("%.0f MiB/s", median(queried)), fmt("%.2fx", s / median(queried)), "-", true);
  return failures ? 1 : 0;
}
