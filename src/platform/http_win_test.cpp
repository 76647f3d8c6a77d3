// HttpGet and downloadToNewTempFile against a scripted local server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/files_win.h"
#include "platform/http_win.h"
#include "platform/temp_download_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::BodyPiece;
using test::Ending;
using test::Framing;
using test::HttpReply;

constexpr HttpLimits kShort{1000ms, 20000ms};

HttpReply reply(std::vector<BodyPiece> body, Framing framing = Framing::ContentLength) {
  HttpReply r;
  r.body = std::move(body);
  r.framing = framing;
  return r;
}

std::string pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 31 % 251);
  return s;
}

TempDownload download(const std::string& url, const std::string& folder, HttpLimits limits) {
  TempDownload d;
  d.url = url;
  d.folder = folder;
  d.pattern = "act_*.apk";
  d.limits = limits;
  return d;
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = test::LocalHttpServer::start();
    ASSERT_TRUE(s.ok()) << s.error().text;
    server = std::move(s.value());
  }
  std::unique_ptr<test::LocalHttpServer> server;
};

// Every way a download can end: the file's content on success, else the error text and no file.
TEST_F(HttpTest, DownloadOutcomes) {
  const std::string big = pattern(300000, 'a');
  HttpReply shortBody = reply({{"12345"}});
  shortBody.declaredLength = 10;
  HttpReply dropped = reply({{big}});
  dropped.declaredLength = 400000;
  dropped.ending = Ending::Drop;
  // Not in the table: a chunked body cut off before its last chunk. Wine's WinHTTP reports it
  // as a normal end, with nothing for the program to tell it from a complete body.
  HttpReply silentHeaders = reply({{"late"}});
  silentHeaders.headerDelay = 10s;
  // Headers and the first body bytes each within the stall limit, together beyond it: the wait
  // for the first body byte counts from the request, not from the headers. The byte comes 0.8 s
  // after the limit: the caller may be late by four times the 0.2 s once allowed here.
  HttpReply lateFirstByte = reply({{"late", 900ms}});
  lateFirstByte.headerDelay = 900ms;
  HttpReply stallMidBody = reply({{big}});
  stallMidBody.declaredLength = 600000;
  stallMidBody.ending = Ending::Hold;
  HttpReply gaps =
      reply({{"one "}, {"two ", 600ms}, {"three ", 600ms}, {"four", 600ms}}, Framing::UntilClose);
  HttpReply endless = reply({{"x", 0ms, 1}, {"tick", 300ms, 1}});
  for (int i = 0; i < 30; ++i) endless.body.push_back({"tick", 300ms});
  HttpReply noContent = reply({});
  noContent.status = 204;
  HttpReply partial = reply({{"part"}});
  partial.status = 206;

  struct Case {
    const char* name;
    HttpReply reply;
    HttpLimits limits;
    std::string expectError;  // empty: success with the reply's body
    std::chrono::milliseconds within;
  };
  const Case cases[] = {
      {"Content-Length", reply({{big}, {"tail"}}), kShort, "", 5s},
      {"chunked", reply({{"abc"}, {big}, {"xyz"}}, Framing::Chunked), kShort, "", 5s},
      {"until close", reply({{big}}, Framing::UntilClose), kShort, "", 5s},
      {"empty body", reply({}), kShort, "", 5s},
      {"gaps shorter than the stall limit", gaps, {2500ms, 20000ms}, "", 8s},
      {"404",
       [] {
         auto r = reply({{"nope"}});
         r.status = 404;
         return r;
       }(),
       kShort, "HTTP 404", 5s},
      {"204", noContent, kShort, "HTTP 204", 5s},
      {"206", partial, kShort, "HTTP 206", 5s},
      {"body shorter than Content-Length", shortBody, kShort,
       "connection closed after 5 of 10 bytes", 5s},
      {"connection reset mid-body", dropped, kShort, "connection", 5s},
      {"no response headers", silentHeaders, kShort, "cancelled: no data for 1 s", 4500ms},
      {"first body byte late", lateFirstByte, kShort, "cancelled: no data for 1 s", 4500ms},
      {"stall mid-body", stallMidBody, kShort, "cancelled: no data for 1 s", 4500ms},
      {"deadline while data flows",
       endless,
       {1300ms, 1500ms},
       "cancelled: time limit of 1500 ms reached",
       6500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FreshFolder folder;
    server->route("/f", c.reply);
    const Clock::time_point start = Clock::now();
    auto got = downloadToNewTempFile(download(server->url("/f"), folder.path(), c.limits));
    const auto took = Clock::now() - start;
    EXPECT_LT(took, c.within);
    if (c.expectError.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().text;
      EXPECT_EQ(test::readWholeFile(got.value()), c.reply.bodyBytes());
      EXPECT_EQ(parentFolder(got.value()), folder.path());
      const auto entries = test::folderEntries(folder.path());
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].rfind("act_", 0), 0u);
      EXPECT_EQ(entries[0].substr(entries[0].size() - 4), ".apk");
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_NE(got.error().text.find(c.expectError), std::string::npos) << got.error().text;
      EXPECT_TRUE(test::folderEntries(folder.path()).empty());
    }
  }
}

TEST_F(HttpTest, RedirectIsFollowedAndTheRequestCarriesNoHeadersOfOurOwn) {
  server->route("/moved", test::redirectTo(server->url("/target")));
  server->route("/target", reply({{"arrived"}}));
  auto get = HttpGet::open(server->url("/moved"), kShort);
  ASSERT_TRUE(get.ok()) << get.error().text;
  EXPECT_EQ(get.value()->status(), 200);
  EXPECT_EQ(get.value()->contentLength(), 7u);
  char buf[64];
  auto n = get.value()->read(buf, sizeof(buf));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::string(buf, n.value()), "arrived");
  EXPECT_EQ(server->requestCount("/moved"), 1);
  EXPECT_EQ(server->requestCount("/target"), 1);
  const std::string head = server->lastRequestHead("/target");
  EXPECT_EQ(head.rfind("GET /target HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_EQ(head.find("User-Agent"), std::string::npos) << head;
}

TEST_F(HttpTest, ContentLengthAbsentOrZeroIsNotGiven) {
  server->route("/none", reply({{"abc"}}, Framing::UntilClose));
  server->route("/chunked", reply({{"abc"}}, Framing::Chunked));
  server->route("/zero", reply({}));
  for (const char* path : {"/none", "/chunked", "/zero"}) {
    auto get = HttpGet::open(server->url(path), kShort);
    ASSERT_TRUE(get.ok()) << path << ": " << get.error().text;
    EXPECT_EQ(get.value()->contentLength(), std::nullopt) << path;
  }
}

TEST_F(HttpTest, ReadsSmallerThanAChunkReassembleTheBody) {
  const std::string body = pattern(200000, 'q');
  server->route("/f", reply({{body}}));
  auto get = HttpGet::open(server->url("/f"), kShort);
  ASSERT_TRUE(get.ok());
  std::string out;
  char buf[1000];
  for (;;) {
    auto n = get.value()->read(buf, sizeof(buf));
    ASSERT_TRUE(n.ok()) << n.error().text;
    if (n.value() == 0) break;
    out.append(buf, n.value());
  }
  EXPECT_EQ(out, body);
}

TEST_F(HttpTest, AbandoningAStalledTransferReturnsAtOnce) {
  HttpReply stalled = reply({{"start"}});
  stalled.declaredLength = 100;
  stalled.ending = Ending::Hold;
  server->route("/f", stalled);
  auto get = HttpGet::open(server->url("/f"), {30000ms, 60000ms});
  ASSERT_TRUE(get.ok());
  char buf[16];
  ASSERT_TRUE(get.value()->read(buf, sizeof(buf)).ok());
  const Clock::time_point start = Clock::now();
  get.value().reset();  // the reader is blocked in WinHTTP; the destructor must not wait for it
  EXPECT_LT(Clock::now() - start, 500ms);
}

// A body begun with read() and finished with streamTo() arrives whole and in order, whatever the
// reader had queued in between; a trickle below the stall limit is no stall.
TEST_F(HttpTest, StreamToContinuesWhereReadStopped) {
  const std::pair<const char*, HttpReply> cases[] = {
      {"/at-once", reply({{pattern(700000, 's')}})},
      {"/trickle",
       reply({{"a"}, {"bb", 400ms}, {"ccc", 400ms}, {"dddd", 400ms}}, Framing::Chunked)},
  };
  for (const auto& [path, r] : cases) {
    SCOPED_TRACE(path);
    server->route(path, r);
    // Four times the trickle's gaps is still no stall.
    auto get = HttpGet::open(server->url(path), HttpLimits{2000ms, 20000ms});
    ASSERT_TRUE(get.ok()) << get.error().text;
    std::string out(1, '\0');
    auto first = get.value()->read(out.data(), 1);
    ASSERT_TRUE(first.ok()) << first.error().text;
    ASSERT_EQ(first.value(), 1u);
    std::this_thread::sleep_for(100ms);  // the reader queues ahead meanwhile
    auto streamed = get.value()->streamTo([&](const char* data, size_t size) -> Status {
      out.append(data, size);
      return {};
    });
    ASSERT_TRUE(streamed.ok()) << streamed.error().text;
    EXPECT_EQ(streamed.value(), out.size() - 1);
    EXPECT_EQ(out.size(), r.bodySize());
    EXPECT_TRUE(out == r.bodyBytes());  // not printed: 700 KB
  }
}

// The sink's error ends the transfer with that error, and after any way out of streamTo() the
// sink is not called again (but for a call already beginning), even when more data arrives.
TEST_F(HttpTest, NothingReachesTheSinkAfterStreamToReturns) {
  const std::string big = pattern(300000, 'n');
  HttpReply stallThenMore = reply({{big}, {big, 1500ms}});
  server->route("/stall", stallThenMore);
  server->route("/refused", reply({{big}, {big, 300ms}}));
  struct Case {
    const char* path;
    uint64_t refuseAfter;  // the sink fails once it holds this much
    std::string expectError;
  };
  const Case cases[] = {
      {"/stall", UINT64_MAX, "cancelled: no data for 1 s"},
      {"/refused", 100000, "disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The sink owns what it counts in, as the API asks: a call may still be under way when
    // streamTo() returns.
    struct Counts {
      std::atomic<uint64_t> taken{0};
      std::atomic<int> callsAfterReturn{0};
      std::atomic<bool> returned{false};
    };
    const auto counts = std::make_shared<Counts>();
    const HttpGet::Sink sink = [counts, refuseAfter = c.refuseAfter](const char*,
                                                                     size_t size) -> Status {
      if (counts->returned) ++counts->callsAfterReturn;
      if (counts->taken >= refuseAfter) return Error{"disk full"};
      counts->taken += size;
      return {};
    };
    auto get = HttpGet::open(server->url(c.path), kShort);
    ASSERT_TRUE(get.ok()) << get.error().text;
    const Clock::time_point start = Clock::now();
    auto streamed = get.value()->streamTo(sink);
    counts->returned = true;
    EXPECT_LT(Clock::now() - start, 4500ms);
    ASSERT_FALSE(streamed.ok());
    EXPECT_EQ(streamed.error().text, c.expectError);
    EXPECT_LT(counts->taken.load(), 2 * big.size());
    std::this_thread::sleep_for(1000ms);  // the server sends the rest meanwhile
    // The sink is called outside the transfer's lock: a call the reader was just beginning as
    // the caller gave up may still land, but none after it.
    EXPECT_LE(counts->callsAfterReturn.load(), 1);
  }
}

// What a stuck sink uses. The sink owns its share, as the API asks: the reader thread calls it
// after streamTo() has returned and the object has gone.
struct StuckWrite {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;  // the write may return
  int calls = 0;
  bool sinkGone = false;  // the transfer has let the sink go: no call can follow
};

// A write held up by a slow or filtered disk holds up neither the caller's watch nor the
// abandoning of the transfer: the stall limit and the time limit fire on time while the sink is
// stuck, the object goes at once, and once the stuck call returns no other follows it.
TEST_F(HttpTest, TheLimitsHoldWhileAWriteIsStuck) {
  server->route("/f", reply({{pattern(2000000, 'w')}}));
  const struct {
    const char* name;
    HttpLimits limits;
    const char* error;
    std::chrono::milliseconds within;  // four times the limit that fires
  } cases[] = {
      {"stall limit", {500ms, 60000ms}, "cancelled: no data for 500 ms", 2000ms},
      {"time limit", {30000ms, 700ms}, "cancelled: time limit of 700 ms reached", 2800ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = std::make_shared<StuckWrite>();
    // The sink's share: when the transfer lets the sink go, the last copy says so.
    std::shared_ptr<StuckWrite> share(state.get(), [keep = state](StuckWrite* w) {
      std::lock_guard lk(w->m);
      w->sinkGone = true;
      w->cv.notify_all();
    });
    // Stuck until released; the 10 s only ends the wait of a program that cannot let go.
    HttpGet::Sink stuck = [w = std::move(share)](const char*, size_t) -> Status {
      std::unique_lock lk(w->m);
      ++w->calls;
      w->cv.wait_for(lk, 10s, [&] { return w->released; });
      return {};
    };
    auto get = HttpGet::open(server->url("/f"), c.limits);
    ASSERT_TRUE(get.ok()) << get.error().text;
    const Clock::time_point start = Clock::now();
    auto streamed = get.value()->streamTo(std::move(stuck));
    const auto took = Clock::now() - start;
    const Clock::time_point dropping = Clock::now();
    get.value().reset();
    const auto dropped = Clock::now() - dropping;
    std::unique_lock lk(state->m);
    state->released = true;
    state->cv.notify_all();
    // The reader returns from the stuck call, makes no other and lets the sink go.
    EXPECT_TRUE(state->cv.wait_for(lk, 10s, [&] { return state->sinkGone; }));
    EXPECT_EQ(state->calls, 1);
    lk.unlock();
    ASSERT_FALSE(streamed.ok());
    EXPECT_EQ(streamed.error().text, c.error);
    EXPECT_LT(took, c.within);
    EXPECT_LT(dropped, 500ms);
    std::printf("%s with a stuck write: returned after %lld ms\n", c.name,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  }
}

TEST(Http, UnreachableAndMalformedAddressesGiveReadableErrors) {
  const std::string closedPort = "http://127.0.0.1:" + std::to_string(test::unusedLocalPort());
  const std::pair<std::string, std::string> cases[] = {
      {closedPort + "/x", "cannot connect to the server"},
      {"not an address", "invalid address"},
      {"ftp://127.0.0.1/x", "address “ftp://127.0.0.1/x”"},
      {"", "invalid address"},
  };
  for (const auto& [url, text] : cases) {
    const Clock::time_point start = Clock::now();
    auto got = HttpGet::open(url, kShort);
    ASSERT_FALSE(got.ok()) << url;
    EXPECT_NE(got.error().text.find(text), std::string::npos) << url << ": " << got.error().text;
    EXPECT_LT(Clock::now() - start, 2500ms) << url;
  }
}

// The host an error names is the one the request went to, read as WinHTTP reads the address:
// also behind a user name, a port or a query.
TEST(Http, TheHostOfAnAddressIsTheOneTheRequestNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://dl.google.com/android/repository/platform-tools-latest-windows.zip",
       "dl.google.com"},
      {"http://127.0.0.1:18661/x?y=1", "127.0.0.1"},
      {"https://user@example.com:8443", "example.com"},
      {"not an address", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(hostOf(url), host) << url;
}

// Progress calls follow the bytes written; the interval decides how often they come.
TEST_F(HttpTest, ProgressReportsBytesWrittenAndTheAnnouncedLength) {
  const std::string body = pattern(1 << 20, 'p');
  server->route("/cl", reply({{body.substr(0, 500000)}, {body.substr(500000), 200ms}}));
  server->route("/unknown", reply({{body}}, Framing::Chunked));
  // The end comes after a silence, when the last line has been logged and the next is due.
  server->route("/late-end", reply({{body}, {"", 300ms}}, Framing::UntilClose));
  for (const char* path : {"/cl", "/unknown", "/late-end"}) {
    SCOPED_TRACE(path);
    test::FreshFolder folder;
    std::vector<std::pair<uint64_t, std::optional<uint64_t>>> calls;
    TempDownload d = download(server->url(path), folder.path(), kShort);
    d.onProgress = [&](uint64_t w, std::optional<uint64_t> a) { calls.emplace_back(w, a); };
    d.progressInterval = 0ms;  // every chunk
    auto got = downloadToNewTempFile(d);
    ASSERT_TRUE(got.ok()) << got.error().text;
    ASSERT_GE(calls.size(), 2u);
    for (size_t i = 1; i < calls.size(); ++i)  // a line only for new bytes
      EXPECT_GT(calls[i].first, calls[i - 1].first) << "line " << i;
    EXPECT_EQ(calls.back().first, body.size());
    const std::optional<uint64_t> announced =
        std::string(path) == "/cl" ? std::optional<uint64_t>(body.size()) : std::nullopt;
    for (const auto& c : calls) EXPECT_EQ(c.second, announced);

    calls.clear();
    d.progressInterval = 3600s;
    ASSERT_TRUE(downloadToNewTempFile(d).ok());
    EXPECT_TRUE(calls.empty());
  }
}

}  // namespace
}  // namespace ta
