// Measures download throughput from the local test server: the program's download path against
// plain WinHTTP read loops on one thread. Run by hand: http_throughput_win.exe [MiB...]
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files_win.h"
#include "platform/http_win.h"
#include "platform/temp_download_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"

using namespace ta;
using Clock = std::chrono::steady_clock;

namespace {

// A plain synchronous WinHTTP loop; `query` asks for the available size before each read.
uint64_t plainLoop(uint16_t port, const wchar_t* path, bool query) {
  // A failed send or a read error is not reported separately: the bytes counted so far are
  // returned, and rate() in main turns a wrong count into -1.
  HINTERNET s = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET c = WinHttpConnect(s, L"127.0.0.1", port, 0);
  HINTERNET r = WinHttpOpenRequest(c, L"GET", path, nullptr, nullptr, nullptr, 0);
  uint64_t total = 0;
  if (WinHttpSendRequest(r, nullptr, 0, nullptr, 0, 0, 0) && WinHttpReceiveResponse(r, nullptr)) {
    std::vector<char> buf(64 * 1024);
    for (;;) {
      // Without `query`, avail keeps the buffer size, so each read asks for the full 64 KiB; with
      // it, the call overwrites avail.
      DWORD avail = static_cast<DWORD>(buf.size()), got = 0;
      if (query && (!WinHttpQueryDataAvailable(r, &avail) || avail == 0)) break;
      // More may be available than the buffer holds, hence the cap; the rest waits for the next
      // pass. A read of 0 bytes is the end of the body.
      if (!WinHttpReadData(r, buf.data(), std::min<DWORD>(avail, buf.size()), &got) || got == 0)
        break;
      total += got;
    }
  }
  WinHttpCloseHandle(r);
  WinHttpCloseHandle(c);
  WinHttpCloseHandle(s);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {64, 256};
  auto started = test::LocalHttpServer::start();
  if (!started) return 1;
  test::LocalHttpServer& server = *started.value();
  for (int mib : sizes) {
    test::HttpReply r;
    r.body = {{std::string(1 << 20, 'x'), std::chrono::milliseconds(0), mib}};
    server.route("/big", r);
    const double mb = mib;
    // Gives MiB per second up to the moment of the call, or -1 unless exactly the expected bytes
    // came: 64 MiB is 67108864 bytes, and 0.5 s gives 128.
    auto rate = [&](Clock::time_point t0, uint64_t bytes) {
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      return bytes == uint64_t(mib) << 20 ? mb / s : -1.0;
    };
    test::FreshFolder folder;
    TempDownload d;
    d.url = server.url("/big");
    d.folder = folder.path();
    d.pattern = "act_*.apk";
    d.limits = {std::chrono::seconds(30), std::chrono::seconds(600)};
    auto t0 = Clock::now();
    auto file = downloadToNewTempFile(d);
    // The expected size is passed in here, so only a failed download yields -1.
    const double toFile = file ? rate(t0, uint64_t(mib) << 20) : -1;
    // Deleted after the rate is taken, so the deletion is not timed.
    if (file) deleteFile(file.value());

    t0 = Clock::now();
    uint64_t n = 0;
    auto get = HttpGet::open(server.url("/big"), d.limits);
    std::vector<char> buf(64 * 1024);
    for (;;) {
      // An error ends the loop like the end of the body; the short count then shows as -1.
      auto got = get.value()->read(buf.data(), buf.size());
      if (!got || got.value() == 0) break;
      n += got.value();
    }
    const double httpGet = rate(t0, n);
    t0 = Clock::now();
    // The argument is evaluated before rate() runs, so its clock reading comes after the whole
    // loop.
    const double plainQuery = rate(t0, plainLoop(server.port(), L"/big", true));
    t0 = Clock::now();
    const double plainRead = rate(t0, plainLoop(server.port(), L"/big", false));
    std::printf(
        "%4d MiB: to file %.0f MB/s | HttpGet, no file %.0f MB/s | plain loop with "
        "QueryDataAvailable %.0f MB/s | plain 64 KiB ReadData %.0f MB/s\n",
        mib, toFile, httpGet, plainQuery, plainRead);
  }
  return 0;
}
