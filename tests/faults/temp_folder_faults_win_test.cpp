// The adb set-up and the component download when the temporary folder is broken: missing, a
// file, or holding a file where the private folder belongs.
#include <gtest/gtest.h>

#include "activation/component_download_win.h"
#include "adb/provisioning_win.h"
#include "platform/files_win.h"
#include "platform/text_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"
#include "test_support/zip_builder.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
constexpr HttpLimits kShort{2000ms, 10000ms};

class BrokenTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = test::LocalHttpServer::start();
    ASSERT_TRUE(s.ok()) << s.error().text;
    server = std::move(s.value());
    test::HttpReply tools;
    tools.body = {{test::buildZip({{.name = "platform-tools/adb.exe", .data = "adb"},
                                   {.name = "platform-tools/AdbWinApi.dll", .data = "a"},
                                   {.name = "platform-tools/AdbWinUsbApi.dll", .data = "u"}})}};
    server->route(kPlatformToolsPath, tools);
    test::HttpReply apk;
    apk.body = {{"component bytes"}};
    server->route("/c.apk", apk);
  }

  // The set-up as the program runs it: the private folder in whatever the system names as
  // the temporary folder, no adb beside the program.
  Result<std::string> provision() {
    auto temp = tempDirectory();
    if (!temp) return temp.error();
    ProvisionConfig config;
    config.tempFolder = temp.value();
    config.archiveURL = server->url(kPlatformToolsPath);
    config.limits = kShort;
    return setupADBIn(config);
  }

  test::FreshFolder root;
  std::unique_ptr<test::LocalHttpServer> server;
};

// TMP and TEMP name a folder that is not there, or a file: the component download fails with a
// text naming the cause and the file system is as it was. Where TMP is a file the adb set-up
// fails too, before any download.
TEST_F(BrokenTempFolder, MissingOrFileTempFolderFailsReadablyAndWritesNothing) {
  ASSERT_TRUE(test::writeWholeFile(joinPath(root.path(), "plain file"), "keep me"));
  const std::string missing = joinPath(root.path(), "no such folder");
  const std::string file = joinPath(root.path(), "plain file");
  for (const std::string& temp : {missing, file}) {
    SCOPED_TRACE(temp);
    test::TempDirOverride override(temp);
    auto apk = downloadToTempWithin(server->url("/c.apk"), 1, 1, "c", kShort);
    ASSERT_FALSE(apk.ok()) << apk.value();
    EXPECT_NE(apk.error().text.find(temp), std::string::npos) << apk.error().text;
    EXPECT_EQ(test::folderEntries(root.path()), std::vector<std::string>{"plain file"});
  }

  test::TempDirOverride override(file);
  auto adb = provision();
  ASSERT_FALSE(adb.ok()) << adb.value();
  EXPECT_EQ(adb.error().text.rfind("cannot create folder " + joinPath(file, kADBFolderName), 0), 0u)
      << adb.error().text;
  EXPECT_EQ(server->requestCount(kPlatformToolsPath), 0);
  EXPECT_EQ(test::folderEntries(root.path()), std::vector<std::string>{"plain file"});
  EXPECT_EQ(test::readWholeFile(file), "keep me");
}

// A file where the private folder belongs: the set-up stops with the file system's reason
// before any download, and the file is left untouched.
TEST_F(BrokenTempFolder, FileInPlaceOfThePrivateFolderStopsTheSetUp) {
  const std::string blocker = joinPath(root.path(), kADBFolderName);
  ASSERT_TRUE(test::writeWholeFile(blocker, "not a folder"));
  test::TempDirOverride override(root.path());

  auto adb = provision();
  ASSERT_FALSE(adb.ok()) << adb.value();
  EXPECT_EQ(adb.error().text,
            "cannot create folder " + blocker + ": " + systemErrorText(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(server->requestCount(kPlatformToolsPath), 0);
  EXPECT_EQ(test::folderEntries(root.path()), std::vector<std::string>{kADBFolderName});
  EXPECT_EQ(test::readWholeFile(blocker), "not a folder");
}

}  // namespace
}  // namespace ta
