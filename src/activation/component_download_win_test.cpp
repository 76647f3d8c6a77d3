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

// 2,000,000 bytes arriving evenly over 5 seconds: one line, after 3 s, with whole megabytes.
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
    for (int i = 0; i < 40; ++i) r.body.push_back({std::string(50000, char('a' + i % 26)), 125ms});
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
