// Downloads from servers that misbehave: a redirect loop and malformed responses. Every one
// fails with a text that names a cause and leaves no file.
#include <gtest/gtest.h>

#include "activation/component_download_win.h"
#include "adb/provisioning_win.h"
#include "platform/files_win.h"
#include "raw_server_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
constexpr HttpLimits kShort{3000ms, 10000ms};

// Both downloads of the program against `url`; the temporary folder stays empty but for the
// private folder the adb set-up makes before it downloads.
void expectBothDownloadsFail(const std::string& url) {
  test::FreshFolder temp;
  test::TempDirOverride override(temp.path());

  auto apk = downloadToTempWithin(url, 1, 1, "c", kShort);
  ASSERT_FALSE(apk.ok()) << apk.value();
  EXPECT_FALSE(apk.error().text.empty());
  std::printf("component download: %s\n", apk.error().text.c_str());

  ProvisionConfig config;
  config.tempFolder = temp.path();
  config.archiveURL = url;
  config.limits = kShort;
  auto adb = setupADBIn(config);
  ASSERT_FALSE(adb.ok()) << adb.value();
  EXPECT_EQ(adb.error().text, apk.error().text);

  EXPECT_EQ(test::folderEntries(temp.path()), std::vector<std::string>{kADBFolderName});
  EXPECT_TRUE(test::folderEntries(joinPath(temp.path(), kADBFolderName)).empty());
}

TEST(HostileServer, RedirectLoopEndsWithAnErrorAndNoFile) {
  auto s = test::LocalHttpServer::start();
  ASSERT_TRUE(s.ok()) << s.error().text;
  auto& server = *s.value();
  server.route("/loop", test::redirectTo(server.url("/loop")));
  expectBothDownloadsFail(server.url("/loop"));
  // The client gave up after a bounded number of hops.
  EXPECT_GT(server.requestCount("/loop"), 1);
  EXPECT_LT(server.requestCount("/loop"), 2 * 20);
}

TEST(HostileServer, MalformedResponsesEndWithAnErrorAndNoFile) {
  const char* const replies[] = {
      "HTTP/1.1 abc\r\nContent-Length: 5\r\n\r\nhello",
      "HTTP/1.1 \r\nContent-Length: 5\r\n\r\nhello",
      "HTTP/1.1 -200 OK\r\nContent-Length: 5\r\n\r\nhello",
      "HTTP/1.1 99999999999 OK\r\nContent-Length: 5\r\n\r\nhello",
      "no status line at all\r\n\r\n",
      "",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    auto s = test::RawServer::start(reply);
    ASSERT_TRUE(s.ok()) << s.error().text;
    expectBothDownloadsFail(s.value()->url("/f"));
    EXPECT_GE(s.value()->connections(), 2);
  }
}

}  // namespace
}  // namespace ta
