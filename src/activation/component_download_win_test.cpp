#include "activation/component_download_win.h"

#include <gtest/gtest.h>

#include "model/lang.h"
#include "model/ui.h"
#include "platform/files_win.h"
#include "test_support/fake_view.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using test::BodyPiece;
using test::Framing;
using test::HttpReply;

constexpr HttpLimits kShort{2000ms, 30000ms};

// Each test downloads into a temporary directory of its own and watches the log through a
// FakeView attached for its duration.
class ComponentDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = test::LocalHttpServer::start();
    ASSERT_TRUE(s.ok()) << s.error().text;
    server = std::move(s.value());
    ui::attach(&view, [] { return true; });
    ui::runPosted();
    view.logLines.clear();
  }
  void TearDown() override {
    ui::runPosted();
    ui::attach(nullptr, [] { return true; });
  }
  std::vector<std::string> logged() {
    ui::runPosted();
    return view.logTexts();
  }

  test::FreshFolder temp;
  test::TempDirOverride tempOverride{temp.path()};
  std::unique_ptr<test::LocalHttpServer> server;
  test::FakeView view;
};

// 2,000,000 bytes over about 4 seconds: one line, after 3 s, with whole megabytes. The first
// 1,250,000 bytes come at once and the rest in pieces 250 ms apart, so that the line's figure
// (1 MB, whole MiB) holds however late a busy machine runs the sender: the line comes with the
// first piece after 3 s, and the next would be due 3 s later, when the body has long ended.
TEST_F(ComponentDownload, SlowDownloadLogsOneProgressLineInTheFormOfItsLength) {
  struct Case {
    Framing framing;
    const char* line;
    const char* german;
  };
  const Case cases[] = {
      {Framing::ContentLength, "Step 2 of 3: Downloading Wi-Fi... 1/1 MB",
       "Schritt 2 von 3: Wi-Fi wird heruntergeladen... 1/1 MB"},
      {Framing::Chunked, "Step 2 of 3: Downloading Wi-Fi... 1 MB",
       "Schritt 2 von 3: Wi-Fi wird heruntergeladen... 1 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    view.logLines.clear();
    HttpReply r;
    r.framing = c.framing;
    for (int i = 0; i < 40; ++i)
      r.body.push_back({std::string(50000, char('a' + i % 26)), i < 25 ? 0ms : 250ms});
    server->route("/wifi.apk", r);
    auto got = downloadToTempWithin(server->url("/wifi.apk"), 2, 3, "Wi-Fi", kShort);
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(parentFolder(got.value()), temp.path());
    EXPECT_EQ(test::readWholeFile(got.value()), r.bodyBytes());
    EXPECT_TRUE(deleteFile(got.value()));
    EXPECT_EQ(logged(), std::vector<std::string>{c.line});

    // The line keeps its figures when the log is shown in another language.
    curLang.store(&langs[2]);
    rebuildLog();
    curLang.store(&langs[0]);
    ui::runPosted();
    ASSERT_FALSE(view.events.empty());
    EXPECT_NE(view.events.back().find(c.german), std::string::npos);
  }
}

// A view that notes when each log line arrives. Attached with a wake-up that runs each post at
// once, so a line's time is the moment the download logged it.
struct TimedView : test::FakeView {
  std::vector<std::chrono::steady_clock::time_point> at;
  void appendLog(const std::string& line) override {
    at.push_back(std::chrono::steady_clock::now());
    FakeView::appendLog(line);
  }
};

// On a slow link a progress line comes about every 3 s while bytes flow, also for a file under
// 64 KiB; two lines are never closer than 3 s, also when the bytes come back after a pause.
TEST_F(ComponentDownload, SlowLinkGivesALineAboutEveryThreeSecondsAndNeverTwoCloser) {
  HttpReply trickle;  // 60 KB at 5 KB/s
  for (int i = 0; i < 60; ++i)
    trickle.body.push_back({std::string(1000, char('a' + i % 26)), i ? 200ms : 0ms});
  HttpReply paused;  // 20 KB at 5 KB/s, 10 s of silence, then 300 KB at once
  for (int i = 0; i < 20; ++i)
    paused.body.push_back({std::string(1000, char('A' + i % 26)), i ? 200ms : 0ms});
  paused.body.push_back({std::string(300000, 'z'), 10s});
  struct Case {
    const char* name;
    HttpReply reply;
    size_t minLines;
    std::chrono::milliseconds maxGap;  // between lines while bytes flow
  };
  const Case cases[] = {
      {"60 KB at 5 KB/s", trickle, 3, 5000ms},
      {"a 10 s pause", paused, 2, 60000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->route("/slow.apk", c.reply);
    TimedView timed;
    ui::attach(&timed, [] {
      ui::runPosted();
      return true;
    });
    const auto start = std::chrono::steady_clock::now();
    auto got = downloadToTempWithin(server->url("/slow.apk"), 1, 1, "slow", {15s, 120s});
    ui::attach(nullptr, [] { return true; });
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(test::readWholeFile(got.value()), c.reply.bodyBytes());
    EXPECT_TRUE(deleteFile(got.value()));

    std::string times;
    for (auto t : timed.at)
      times += " " + std::to_string(
                         std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
    std::printf("%s: lines at (ms)%s\n", c.name, times.c_str());
    ASSERT_GE(timed.at.size(), c.minLines) << times;
    auto previous = start;
    for (auto t : timed.at) {
      // The slack covers only the step from the progress clock to the post on the same thread.
      EXPECT_GE(t - previous, 2900ms) << times;
      EXPECT_LE(t - previous, c.maxGap) << times;
      previous = t;
    }
    EXPECT_EQ(timed.logTexts().front(), "Step 1 of 1: Downloading slow... 0/0 MB");
  }
}

TEST_F(ComponentDownload, QuickDownloadLogsNothingAndFailuresLeaveNoFile) {
  HttpReply quick;
  quick.body = {{std::string(3 << 20, 'q')}};
  HttpReply missing;
  missing.status = 404;
  HttpReply stalled;
  stalled.body = {{"start"}, {"never", 20s}};
  server->route("/quick", quick);
  server->route("/missing", missing);
  server->route("/stalled", stalled);

  auto ok = downloadToTempWithin(server->url("/quick"), 1, 1, "q", kShort);
  ASSERT_TRUE(ok.ok()) << ok.error().text;
  EXPECT_EQ(test::folderEntries(temp.path()).size(), 1u);
  EXPECT_TRUE(deleteFile(ok.value()));

  const std::pair<const char*, const char*> failures[] = {
      {"/missing", "HTTP 404"}, {"/stalled", "cancelled: no data for 2 s"}};
  for (const auto& [path, text] : failures) {
    auto got = downloadToTempWithin(server->url(path), 1, 1, "x", kShort);
    ASSERT_FALSE(got.ok()) << path;
    EXPECT_EQ(got.error().text, text);
    EXPECT_TRUE(test::folderEntries(temp.path()).empty()) << path;
  }
  EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace ta
