// adb_relay.exe against a local server that plays the bench's relay (sim/adb_bench.py) and sends
// the answer's frames of each case: a good answer passes through; a frame that is none of the
// bench's ends the relay at once with exit status 1 and a line, without sizing a buffer from the
// length it carries or waiting for more.
// Usage: adb_relay_tests <adb_relay.exe>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/process_win.h"
#include "platform/text_win.h"
#include "test_support/adb_double_fixture_win.h"
#include "test_support/local_http_server_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;

std::string gRelay;  // adb_relay.exe, from the command line

std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// A frame's head (kind, the length it claims) and the bytes that follow it.
std::string frame(char kind, uint32_t length, const std::string& bytes) {
  return std::string(1, kind) + le32(length) + bytes;
}

std::string exitFrame(uint32_t status) { return frame(3, 4, le32(status)); }

// One connection on a loopback port: sends `answer`, then takes what the relay sends (its
// request) until the relay closes its end (at most 20 s) before closing its own, so that a relay
// waiting for more than it was sent is seen to wait.
class OneAnswerServer {
 public:
  explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    const Result<test::LoopbackListener> l = test::listenOnLoopback(1);
    if (!l) return;
    listener_ = l.value().socket;
    port_ = l.value().port;
    thread_ = std::thread([this] { serve(); });
  }
  ~OneAnswerServer() {
    closesocket(listener_);  // ends an accept that never got its connection
    if (thread_.joinable()) thread_.join();
    WSACleanup();
  }
  OneAnswerServer(const OneAnswerServer&) = delete;
  OneAnswerServer& operator=(const OneAnswerServer&) = delete;

  uint16_t port() const { return port_; }

 private:
  void serve() {
    const SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    send(s, answer_.data(), static_cast<int>(answer_.size()), 0);
    const DWORD patience = 20000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience),
               sizeof patience);
    char sink[256];
    while (recv(s, sink, sizeof sink, 0) > 0) {
    }
    closesocket(s);
  }

  std::string answer_;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::thread thread_;
};

TEST(ADBRelay, PassesAGoodAnswerThroughAndEndsAtOnceOnABadFrame) {
  const struct {
    const char* name;
    std::string answer;
    DWORD exitCode;
    std::string out, err;
  } cases[] = {
      {"a good answer", frame(1, 6, "hello\n") + frame(2, 4, "warn") + exitFrame(7), 7, "hello\n",
       "warn"},
      {"a piece of 4 GiB", frame(1, 0xFFFFFFFF, "x"), 1, "",
       "adb relay: a bad frame from the relay (kind 1, 4294967295 bytes)\n"},
      {"a piece just over 1 MiB", frame(2, (1 << 20) + 1, std::string(1000, 'e')), 1, "",
       "adb relay: a bad frame from the relay (kind 2, 1048577 bytes)\n"},
      {"an unknown kind", frame(9, 2, "??") + exitFrame(0), 1, "",
       "adb relay: a bad frame from the relay (kind 9, 2 bytes)\n"},
      {"an exit status of 2 bytes", frame(3, 2, "\x01\x02") + exitFrame(0), 1, "",
       "adb relay: a bad frame from the relay (kind 3, 2 bytes)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OneAnswerServer server(c.answer);
    ASSERT_NE(server.port(), 0);
    const test::ScopedEnv port(L"TA_ADB_RELAY_PORT", std::to_wstring(server.port()));
    const auto start = std::chrono::steady_clock::now();
    const Result<ChildOutcome> run = runChild(gRelay, {"devices"}, 30s, {CREATE_NO_WINDOW});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(run.ok()) << run.error().text;
    EXPECT_FALSE(run.value().timedOut);
    EXPECT_EQ(run.value().exitCode, c.exitCode);
    EXPECT_EQ(run.value().out, c.out);
    EXPECT_EQ(run.value().err, c.err);
    EXPECT_LT(took, 5s);  // the server waits 20 s for a relay that waits for more
  }
}

}  // namespace
}  // namespace ta

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: adb_relay_tests <adb_relay.exe>\n");
    return 2;
  }
  ta::gRelay = ta::narrow(argv[1]);
  return RUN_ALL_TESTS();
}
