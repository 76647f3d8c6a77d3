// Cancelled and abandoned transfers never touch the transfers that come after them: their
// reader threads may still be blocked in WinHTTP when the next transfer opens its handles.
#include <gtest/gtest.h>
#include <winsock2.h>
// after winsock2.h
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "platform/http_win.h"
#include "test_support/local_http_server_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using test::BodyPiece;
using test::HttpReply;

std::string pattern(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  std::minstd_rand gen(seed);
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

HttpReply reply(std::vector<BodyPiece> body) {
  HttpReply r;
  r.body = std::move(body);
  return r;
}

// A body read whole with read(), or the error that ended it.
Result<std::string> readAll(HttpGet& get) {
  std::string out;
  char buf[16384];
  for (;;) {
    Result<size_t> n = get.read(buf, sizeof(buf));
    if (!n) return n.error();
    if (n.value() == 0) return out;
    out.append(buf, n.value());
  }
}

// The program's imports of WinHttpQueryDataAvailable and WinHttpReadData (delay-loaded: the
// slots are ordinary data the test may point elsewhere).
extern "C" void* __imp_WinHttpQueryDataAvailable;
extern "C" void* __imp_WinHttpReadData;

// Holds up the next call of one WinHTTP function, on whatever thread makes it, before the call
// is made: as if that thread were pre-empted between deciding on the call and making it. The
// rest of the process goes on meanwhile (a transfer is given up, the next one opens).
class HoldUp {
 public:
  enum Call { QueryDataAvailable, ReadData };

  HoldUp() {
    static const bool installed = install();
    EXPECT_TRUE(installed);
  }
  ~HoldUp() { cancel(); }

  void arm(Call call, std::chrono::milliseconds d) {
    holding_ = false;
    delay_[call == ReadData] = static_cast<int>(d.count());
  }
  // Waits up to `limit` for the held call to begin waiting.
  bool waitUntilHolding(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!holding_ && std::chrono::steady_clock::now() < until) Sleep(2);
    return holding_;
  }
  void cancel() { delay_[0] = delay_[1] = 0; }

 private:
  using QueryFn = BOOL(WINAPI*)(HINTERNET, LPDWORD);
  using ReadFn = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);

  static void holdIfArmed(int call) {
    if (const int ms = delay_[call].exchange(0)) {
      holding_ = true;
      Sleep(static_cast<DWORD>(ms));
    }
  }
  static BOOL WINAPI heldQuery(HINTERNET h, LPDWORD avail) {
    holdIfArmed(0);
    return realQuery_(h, avail);
  }
  static BOOL WINAPI heldRead(HINTERNET h, LPVOID buf, DWORD size, LPDWORD got) {
    holdIfArmed(1);
    return realRead_(h, buf, size, got);
  }
  static bool patch(void** slot, void* fn) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
    *slot = fn;
    return VirtualProtect(slot, sizeof(void*), old, &old) != 0;
  }
  static bool install() {
    HMODULE dll = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return false;
    realQuery_ = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "WinHttpQueryDataAvailable")));
    realRead_ =
        reinterpret_cast<ReadFn>(reinterpret_cast<void*>(GetProcAddress(dll, "WinHttpReadData")));
    return realQuery_ && realRead_ &&
           patch(&__imp_WinHttpQueryDataAvailable, reinterpret_cast<void*>(&heldQuery)) &&
           patch(&__imp_WinHttpReadData, reinterpret_cast<void*>(&heldRead));
  }

  static inline std::atomic<int> delay_[2] = {0, 0};  // ms, per call
  static inline std::atomic<bool> holding_{false};
  static inline QueryFn realQuery_ = nullptr;
  static inline ReadFn realRead_ = nullptr;
};

// A reader held up just before a body call while its transfer is given up, and the next
// transfer opened meanwhile: the held call must not reach the next transfer (with handles closed
// under it, the held call would name the next transfer's request, Wine handing out the same
// values again, and take or spoil its bytes).
TEST(HttpCancel, AReaderHeldUpBeforeACallNeverReachesTheNextTransfer) {
  auto s = test::LocalHttpServer::start();
  ASSERT_TRUE(s.ok()) << s.error().text;
  test::LocalHttpServer& server = *s.value();
  server.route("/first", reply({{pattern(20000, 1)}, {pattern(20000, 2), 300ms}}));
  HttpReply next = reply({{pattern(3000, 3)}});
  for (int i = 0; i < 8; ++i) next.body.push_back({pattern(3000, 10 + i), 40ms});
  server.route("/next", next);

  HoldUp hold;
  for (HoldUp::Call call : {HoldUp::QueryDataAvailable, HoldUp::ReadData}) {
    SCOPED_TRACE(call == HoldUp::ReadData ? "ReadData" : "QueryDataAvailable");
    hold.arm(call, 150ms);  // the first body call of the first transfer
    auto first = HttpGet::open(server.url("/first"), {5000ms, 20000ms});
    ASSERT_TRUE(first.ok()) << first.error().text;
    ASSERT_TRUE(hold.waitUntilHolding(5000ms));
    first.value().reset();  // given up while its reader is held

    auto get = HttpGet::open(server.url("/next"), {5000ms, 20000ms});
    ASSERT_TRUE(get.ok()) << get.error().text;
    Result<std::string> body = readAll(*get.value());
    ASSERT_TRUE(body.ok()) << body.error().text;
    EXPECT_TRUE(body.value() == next.bodyBytes()) << "body differs, " << body.value().size();
  }
}

// The server answers only after the stall limit, so every request is given up while its reader
// is still in the call that waits for the headers; the next transfer, to a good server that takes
// its time too, must not notice when that call returns.
TEST(HttpCancel, ATransferGivenUpBeforeItsHeadersLeavesTheNextOneWhole) {
  auto late = test::LocalHttpServer::start();
  auto good = test::LocalHttpServer::start();
  ASSERT_TRUE(late.ok() && good.ok());
  // Late by far more than a busy machine delays the caller's own time-out; meanwhile the next
  // rounds run.
  HttpReply slow = reply({{pattern(100000, 1)}, {pattern(100000, 2), 100ms}});
  slow.headerDelay = 1000ms;
  late.value()->route("/f", slow);
  // The good server takes its time too, so the late answer comes while the next transfer waits
  // for its own headers and then reads its body.
  HttpReply paced = reply({{pattern(50000, 3)}});
  paced.headerDelay = 100ms;
  for (int i = 0; i < 6; ++i) paced.body.push_back({pattern(30000, 10 + i), 30ms});
  good.value()->route("/f", paced);

  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    auto given = HttpGet::open(late.value()->url("/f"), {200ms, 10000ms});
    ASSERT_FALSE(given.ok());
    EXPECT_EQ(given.error().text, stallErrorText(200ms));

    auto get = HttpGet::open(good.value()->url("/f"), {5000ms, 20000ms});
    ASSERT_TRUE(get.ok()) << get.error().text;
    ASSERT_EQ(get.value()->status(), 200);
    Result<std::string> body = readAll(*get.value());
    ASSERT_TRUE(body.ok()) << body.error().text;
    ASSERT_TRUE(body.value() == paced.bodyBytes()) << "body differs, " << body.value().size();
  }
}

// A few hundred transfers in one process: complete ones, read piece by piece or streamed,
// interleaved with ones given up before their headers, stalled mid-body, abandoned by the caller
// mid-body (some with the reader held up just before its next call) or refused by the sink. The
// readers of the given-up ones wake up later, while other transfers run. Every complete body
// arrives exact, every other ends with its own error.
TEST(HttpCancel, SoakOfCompleteAndCancelledTransfers) {
  auto s = test::LocalHttpServer::start();
  ASSERT_TRUE(s.ok()) << s.error().text;
  test::LocalHttpServer& server = *s.value();
  constexpr auto kStall = 300ms;
  constexpr HttpLimits kCancelled{kStall, 20000ms};
  constexpr HttpLimits kPatient{5000ms, 60000ms};

  // Complete bodies: small, large, and paced.
  std::vector<std::pair<std::string, std::string>> whole;  // path, body
  for (int i = 0; i < 6; ++i) {
    HttpReply r;
    if (i % 3 == 0) r.body = {{pattern(1000 + i * 37, i)}};
    if (i % 3 == 1) r.body = {{pattern(300000 + i * 1001, i)}, {pattern(200000, i + 50)}};
    if (i % 3 == 2)
      for (int k = 0; k < 8; ++k) r.body.push_back({pattern(9000, i * 10 + k), 15ms});
    whole.emplace_back("/whole-" + std::to_string(i), r.bodyBytes());
    server.route(whole.back().first, r);
  }
  // Late answers and resumed bodies come at different moments, all at least four times the stall
  // limit after the request, so that a caller slowed down by a busy machine still gives up first.
  for (int i = 0; i < 4; ++i) {
    HttpReply late = reply({{pattern(70000, 100 + i)}});
    late.headerDelay = 4 * kStall + i * 150ms;
    server.route("/late-" + std::to_string(i), late);
    HttpReply paused =
        reply({{pattern(20000, 200 + i)}, {pattern(70000, 300 + i), late.headerDelay}});
    server.route("/paused-" + std::to_string(i), paused);
  }
  server.route("/big", reply({{pattern(1 << 20, 400)}, {pattern(1 << 20, 401)}}));

  HoldUp hold;
  const uint32_t seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 gen(seed);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<uint32_t>(n)); };
  int counts[6] = {};
  for (int round = 0; round < 300; ++round) {
    const int kind = pick(10);
    SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
    if (kind < 5) {  // complete
      const auto& [path, expected] = whole[static_cast<size_t>(pick(6))];
      auto get = HttpGet::open(server.url(path), kPatient);
      ASSERT_TRUE(get.ok()) << get.error().text;
      Result<std::string> body = std::string();
      if (kind % 2 == 0) {
        body = readAll(*get.value());
      } else {
        auto n = get.value()->streamTo([&](const char* data, size_t size) -> Status {
          body.value().append(data, size);
          return {};
        });
        if (!n) body = n.error();
      }
      ASSERT_TRUE(body.ok()) << path << ": " << body.error().text;
      ASSERT_TRUE(body.value() == expected) << path << ": body differs, " << body.value().size();
      ++counts[0];
      continue;
    }
    if (kind == 5) {  // given up before the headers
      auto get = HttpGet::open(server.url("/late-" + std::to_string(pick(4))), kCancelled);
      ASSERT_FALSE(get.ok());
      EXPECT_EQ(get.error().text, stallErrorText(kStall));
      ++counts[1];
    } else if (kind == 6) {  // stalled mid-body
      auto get = HttpGet::open(server.url("/paused-" + std::to_string(pick(4))), kCancelled);
      ASSERT_TRUE(get.ok()) << get.error().text;
      Result<std::string> body = readAll(*get.value());
      ASSERT_FALSE(body.ok());
      EXPECT_EQ(body.error().text, stallErrorText(kStall));
      ++counts[2];
    } else if (kind == 7 || kind == 8) {  // abandoned by the caller at a random point
      auto get = HttpGet::open(server.url("/big"), kPatient);
      ASSERT_TRUE(get.ok()) << get.error().text;
      size_t want = static_cast<size_t>(pick(1 << 21)), got = 0;
      char buf[8192];
      while (got < want) {
        auto n = get.value()->read(buf, std::min(sizeof(buf), want - got));
        ASSERT_TRUE(n.ok()) << n.error().text;
        got += n.value();
      }
      if (kind == 8) {  // the reader held up just before its next call, which a read makes room for
        hold.arm(pick(2) ? HoldUp::ReadData : HoldUp::QueryDataAvailable,
                 std::chrono::milliseconds(20 + pick(100)));
        ASSERT_TRUE(get.value()->read(buf, sizeof(buf)).ok());
        if (hold.waitUntilHolding(1000ms)) ++counts[5];
        hold.cancel();  // unused when the reader had the whole body already
      }
      ++counts[3];
    } else {  // refused by the sink at a random point
      auto get = HttpGet::open(server.url("/big"), kPatient);
      ASSERT_TRUE(get.ok()) << get.error().text;
      const uint64_t refuseAt = static_cast<uint64_t>(pick(1 << 21));
      uint64_t taken = 0;
      auto n = get.value()->streamTo([&](const char*, size_t size) -> Status {
        if (taken >= refuseAt) return Error{"refused"};
        taken += size;
        return {};
      });
      if (n.ok()) {
        EXPECT_EQ(n.value(), 2u << 20);
      } else {
        EXPECT_EQ(n.error().text, "refused");
      }
      ++counts[4];
    }
  }
  std::printf(
      "complete %d, given up before the headers %d, stalled %d, abandoned %d (held up %d), "
      "refused %d\n",
      counts[0], counts[1], counts[2], counts[3], counts[5], counts[4]);
  // Every kind ran, and some readers were caught just before a call (with 300 rounds, a kind
  // missing is about as likely as 1 in 10^13; a hold-up armed when the reader already had the
  // whole body is not counted).
  for (int k = 0; k < 6; ++k) EXPECT_GT(counts[k], 0) << "kind " << k << " never ran";
}

// One connection: reads the request, sends `first` (if anything) and then stays silent; notes
// when the client closes the connection.
class SilentServer {
 public:
  explicit SilentServer(std::string first) : first_(std::move(first)) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    if (const Result<test::LoopbackListener> l = test::listenOnLoopback(1)) {
      listener_ = l.value().socket;
      port_ = l.value().port;
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentServer() {
    closesocket(listener_);  // ends a waiting accept
    {
      std::lock_guard lk(mu_);  // ends a waiting recv; the thread closes its socket itself
      if (connection_ != INVALID_SOCKET) shutdown(connection_, SD_BOTH);
    }
    thread_.join();
    WSACleanup();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/f"; }

  // The time from the request to the client's close, if that comes within `limit`.
  std::optional<std::chrono::milliseconds> closedAfter(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!closed_ && std::chrono::steady_clock::now() < until) Sleep(20);
    if (!closed_) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(closedAt_ - requestAt_);
  }

 private:
  void serve() {
    const SOCKET c = accept(listener_, nullptr, nullptr);
    if (c == INVALID_SOCKET) return;
    {
      std::lock_guard lk(mu_);
      connection_ = c;
    }
    std::string head;
    char buf[4096];
    int n = 0;
    while (head.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof(buf), 0)) > 0)
      head.append(buf, static_cast<size_t>(n));
    requestAt_ = std::chrono::steady_clock::now();
    if (!first_.empty()) send(c, first_.data(), static_cast<int>(first_.size()), 0);
    while (recv(c, buf, sizeof(buf), 0) > 0) {
    }
    closedAt_ = std::chrono::steady_clock::now();
    closed_ = true;
    std::lock_guard lk(mu_);
    closesocket(c);
    connection_ = INVALID_SOCKET;
  }

  std::string first_;
  SOCKET listener_ = INVALID_SOCKET;
  std::mutex mu_;
  SOCKET connection_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::thread thread_;
  std::chrono::steady_clock::time_point requestAt_, closedAt_;
  std::atomic<bool> closed_{false};
};

// What a given-up transfer can hold is bounded: its reader makes no call after the one in
// progress, and WinHTTP's own time-out (the stall limit + 5 s) ends that one, for the response
// headers as for the body. Then the reader closes the connection and ends.
TEST(HttpCancel, AGivenUpReaderLetsGoOfItsConnectionAtWinHTTPsOwnTimeOut) {
  struct Case {
    const char* name;
    std::string first;   // what the server sends before it falls silent
    bool headersArrive;  // so the transfer is given up in read(), else already in open()
  };
  const Case cases[] = {
      {"no headers", "", false},
      {"body stops", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstart", true},
  };
  constexpr HttpLimits kLimits{300ms, 20000ms};
  constexpr auto kOwnTimeOut = 5300ms;  // WinHTTP's own time-outs: the stall limit + 5 s
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentServer server(c.first);
    auto get = HttpGet::open(server.url(), kLimits);
    if (c.headersArrive) {
      ASSERT_TRUE(get.ok()) << get.error().text;
      ASSERT_EQ(get.value()->status(), 200);
      Result<std::string> body = readAll(*get.value());
      ASSERT_FALSE(body.ok());
      EXPECT_EQ(body.error().text, stallErrorText(300ms));
      get.value().reset();
    } else {
      ASSERT_FALSE(get.ok());
      EXPECT_EQ(get.error().text, stallErrorText(300ms));
    }
    const std::optional<std::chrono::milliseconds> closed = server.closedAfter(4 * kOwnTimeOut);
    ASSERT_TRUE(closed.has_value()) << "the given-up reader still holds its connection";
    std::printf("%s: connection closed %lld ms after the request\n", c.name,
                static_cast<long long>(closed->count()));
  }
}

}  // namespace
}  // namespace ta
