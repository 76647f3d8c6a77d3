// fetchManifest against a scripted local HTTP server.
#include "activation/manifest_fetch_win.h"

#include <gtest/gtest.h>

#include <chrono>

#include "model/error_text.h"
#include "model/system_hints.h"
#include "platform/http_win.h"
#include "test_support/local_http_server_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Ending;
using test::Framing;
using test::HttpReply;

const std::string kPath = "/api/activator/download";

HttpReply reply(int status, std::vector<test::BodyPiece> body, Ending ending = Ending::Normal) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  r.ending = ending;
  return r;
}

class FetchManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = test::LocalHttpServer::start();
    ASSERT_TRUE(s.ok()) << s.error().text;
    server = std::move(s.value());
  }
  Result<Manifest> fetch(std::chrono::milliseconds limit = 5s, const std::string& id = "0a1b") {
    return fetchManifest(server->baseURL(), id, limit);
  }
  std::unique_ptr<test::LocalHttpServer> server;
};

constexpr const char* kNetworkError = "(the network's own error)";

TEST_F(FetchManifestTest, Outcomes) {
  HttpReply cutShort = reply(200, {{R"({"steps":[{"adb":"x")"}}, Ending::Drop);
  cutShort.declaredLength = 500;
  HttpReply untilClose = reply(200, {{"{\"steps\":[{\"adb\":"}});
  untilClose.framing = Framing::UntilClose;
  struct Case {
    const char* what;
    HttpReply reply;
    std::string error{};  // empty: success with one install step "x"
  } cases[] = {
      {"manifest in pieces",
       reply(200, {{R"({"steps":[{"ad)"}, {R"(b":"x"}],"uninstall_steps":[]})", 100ms}})},
      // Only the first value is read: a body that never ends after it does not hold us up.
      {"endless text after the document",
       reply(200, {{R"({"steps":[{"adb":"x"}]} and more)"}}, Ending::Hold)},
      {"chunked",
       [] {
         HttpReply r = reply(200, {{R"({"steps":[{"adb":"x"}]})"}});
         r.framing = Framing::Chunked;
         return r;
       }()},
      // Any other status is refused without reading the body, even one that never ends.
      {"404 with an endless body", reply(404, {{"not here"}}, Ending::Hold), "HTTP 404"},
      {"204", reply(204, {}), "HTTP 204"},
      {"500", reply(500, {{R"({"steps":[]})"}}), "HTTP 500"},
      {"empty body", reply(200, {}), "invalid JSON: premature end of input"},
      {"document cut off", untilClose, "invalid JSON: premature end of input"},
      {"wrong kind", reply(200, {{R"({"steps":[{"adb":7}]})"}}), "“adb” must be a string"},
      // The broken connection is the cause, not the half document it leaves.
      // Depending on timing the peer's close arrives as an early end or as a reset.
      {"connection lost mid-body", cutShort, kNetworkError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->route(kPath, c.reply);
    const auto start = Clock::now();
    auto m = fetch();
    EXPECT_LT(Clock::now() - start, 2s);
    if (c.error.empty()) {
      ASSERT_TRUE(m) << m.error().text;
      ASSERT_EQ(m.value().Steps.size(), 1u);
      EXPECT_EQ(m.value().Steps[0].ADB, "x");
      EXPECT_TRUE(m.value().UninstallSteps.empty());
    } else {
      ASSERT_FALSE(m);
      if (c.error == kNetworkError) {
        EXPECT_TRUE(m.error().text.rfind("connection closed after 20 of 500 bytes", 0) == 0 ||
                    m.error().text.rfind("Connection reset", 0) == 0)
            << m.error().text;
      } else {
        EXPECT_EQ(m.error().text.rfind(c.error, 0), 0u) << m.error().text;
      }
    }
  }
}

// What the program knows of each failure beyond its text, as the real client delivers it from a
// real server: the fault and the system's code, and the host, from which the hint is told. The
// English texts stay as they were.
TEST_F(FetchManifestTest, FailuresCarryTheirFaultCodeAndHostForTheHint) {
  HttpReply html = reply(200, {{"<!DOCTYPE html><html><body>Hotel WiFi: please sign in"}});
  html.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  HttpReply typedOnly = reply(200, {{"  Please sign in"}});
  typedOnly.headers = {{"Content-Type", "TEXT/HTML"}};
  HttpReply untypedTag = reply(200, {{"\r\n <html>blocked by the filter</html>"}});
  struct Case {
    const char* what;
    HttpReply reply;
    std::string text;
    Fault fault;
    long long code;
    LangText hint;  // nullptr: none
  } cases[] = {
      {"404: the service knows no such unit", reply(404, {{"no"}}), "HTTP 404", Fault::UnitUnknown,
       404, &Lang::HintUnknownUnit},
      {"407: the proxy wants a sign-in", reply(407, {}), "HTTP 407", Fault::HttpStatus, 407,
       &Lang::HintProxySignIn},
      {"403: a filter", reply(403, {{"Forbidden"}}), "HTTP 403", Fault::HttpStatus, 403,
       &Lang::HintBlocked},
      {"502: the service is down", reply(502, {}), "HTTP 502", Fault::HttpStatus, 502,
       &Lang::HintServiceDown},
      {"a sign-in page", html, "invalid JSON at byte 1: invalid literal", Fault::WebPage, 1,
       &Lang::HintSignInPage},
      {"typed as a page", typedOnly, "invalid JSON at byte 3: invalid literal", Fault::WebPage, 3,
       &Lang::HintSignInPage},
      {"a tag without a type", untypedTag, "invalid JSON at byte 4: invalid literal",
       Fault::WebPage, 4, &Lang::HintSignInPage},
      {"plain garbage is no page", reply(200, {{"garbage"}}),
       "invalid JSON at byte 1: invalid literal", Fault::JSONSyntax, 1, nullptr},
      {"204 tells nothing", reply(204, {}), "HTTP 204", Fault::HttpStatus, 204, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->route(kPath, c.reply);
    const Result<Manifest> m = fetch();
    ASSERT_FALSE(m);
    const Error& e = m.error();
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.fault, c.fault);
    EXPECT_EQ(e.code, c.code);
    const std::optional<Hint> hint = systemFailureHint(e);
    if (!c.hint) {
      EXPECT_FALSE(hint.has_value());
      continue;
    }
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(hint->text, c.hint);
    if (c.hint != &Lang::HintUnknownUnit) {
      EXPECT_EQ(hint->arg, "127.0.0.1");
    }
  }
}

TEST_F(FetchManifestTest, OneLimitCoversTheWholeExchange) {
  // Headers at once, then a byte every 200 ms: no gap is long, but the whole is too long.
  std::vector<test::BodyPiece> slow = {{"{"}};
  for (int i = 0; i < 40; ++i) slow.push_back({" ", 200ms});
  slow.push_back({"}"});
  HttpReply late = reply(200, {{"{}"}});
  late.headerDelay = 8s;
  struct Case {
    const char* what;
    HttpReply reply;
  } cases[] = {{"slow body", reply(200, slow)}, {"late headers", late}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->route(kPath, c.reply);
    const auto start = Clock::now();
    auto m = fetch(1500ms);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text, deadlineErrorText(1500ms));
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 6500ms);  // four times what it takes on a quiet machine, and before 8 s
    std::cout << "[ measured ] " << c.what << ": failed after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms with a 1500 ms limit\n";
  }
}

TEST_F(FetchManifestTest, AndroidIDArrivesAsOneQueryValue) {
  server->route(kPath, reply(200, {{"{}"}}));
  ASSERT_TRUE(fetch(5s, "a&b=c #d+e%f/\xC3\xBC?x"));
  EXPECT_EQ(server->requestCount(kPath), 1);
  const std::string head = server->lastRequestHead(kPath);
  EXPECT_EQ(
      head.rfind("GET " + kPath + "?device_id=a%26b%3Dc%20%23d%2Be%25f%2F%C3%BC%3Fx HTTP/1.1\r\n",
                 0),
      0u)
      << head;

  ASSERT_TRUE(fetch(5s, "0123456789abcdef"));
  EXPECT_EQ(
      server->lastRequestHead(kPath).rfind("GET " + kPath + "?device_id=0123456789abcdef ", 0), 0u);
}

TEST(FetchManifest, UnreachableServiceGivesTheClientsError) {
  const std::string base = "http://127.0.0.1:" + std::to_string(test::unusedLocalPort());
  auto m = fetchManifest(base, "0a1b", 5s);
  ASSERT_FALSE(m);
  EXPECT_FALSE(m.error().text.empty());
  EXPECT_EQ(m.error().text.find("HTTP "), std::string::npos) << m.error().text;
  // WinHTTP's own code, and the host, for the hint.
  EXPECT_EQ(m.error().fault, Fault::Network);
  EXPECT_EQ(m.error().subject, "127.0.0.1");
  const std::optional<Hint> hint = systemFailureHint(m.error());
  ASSERT_TRUE(hint.has_value()) << m.error().code;
  EXPECT_TRUE(*hint == (Hint{&Lang::HintOffline, "127.0.0.1"}));
}

// A name the resolver does not know (a test name that never resolves: RFC 6761).
TEST(FetchManifest, AnUnknownNameIsToldAsNoConnectionToThatHost) {
  auto m = fetchManifest("http://tirva-manifest.invalid", "0a1b", 5s);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().text, "server name not resolved");
  EXPECT_EQ(m.error().fault, Fault::Network);
  EXPECT_EQ(m.error().code, 12007);  // ERROR_WINHTTP_NAME_NOT_RESOLVED
  EXPECT_TRUE(systemFailureHint(m.error()) == (Hint{&Lang::HintOffline, "tirva-manifest.invalid"}));
}

// A stall before the answer is "no answer within the limit".
TEST_F(FetchManifestTest, NoAnswerWithinTheLimitIsToldAsNoConnection) {
  HttpReply late = reply(200, {{"{}"}});
  late.headerDelay = 4s;
  server->route(kPath, late);
  const Result<Manifest> m = fetch(1000ms);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().fault, Fault::Deadline);
  EXPECT_TRUE(systemFailureHint(m.error()) == (Hint{&Lang::HintOffline, "127.0.0.1"}));
}

// The English record's texts are the HTTP layer's own, word for word: an English window shows
// every cause exactly as before.
TEST(LocalErrorText, EnglishIsTheHttpLayersOwnText) {
  for (unsigned long code = 12001; code <= 12188; ++code) {
    const Error e{httpErrorText(code), Fault::Network, static_cast<long long>(code)};
    EXPECT_EQ(localErrorText(e, langs[0]), e.text) << code;
  }
  for (auto limit : {30s, 7200s}) {
    EXPECT_EQ(localErrorText(Error{stallErrorText(limit), Fault::Stalled, limit.count() * 1000},
                             langs[0]),
              stallErrorText(limit));
    EXPECT_EQ(localErrorText(Error{deadlineErrorText(limit), Fault::Deadline, limit.count() * 1000},
                             langs[0]),
              deadlineErrorText(limit));
  }
}

}  // namespace
}  // namespace ta
