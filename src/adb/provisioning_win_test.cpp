#include "adb/provisioning_win.h"

#include <gtest/gtest.h>

#include <thread>

#include "model/ui.h"
#include "platform/files_win.h"
#include "test_support/fake_view.h"
#include "test_support/file_holder_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"
#include "test_support/pe_bytes.h"
#include "test_support/zip_builder.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;

const char* const kPrep = "First launch: downloading components, please wait...";

HttpReply zipReply(const std::vector<test::ZipEntryInput>& entries) {
  HttpReply r;
  r.body = {{test::buildZip(entries)}};
  return r;
}

// Images: the program and its libraries, new and earlier ones.
const std::string kNewADB = test::peImageBytes(0x80, 0x200) + "the adb program";
const std::string kNewAPI = test::peImageBytes(0x80, 0x200) + "api";
const std::string kNewUSB = test::peImageBytes(0x80, 0x200) + "usb api";
const std::string kOldAPI = test::peImageBytes() + "old api";
const std::string kOldUSB = test::peImageBytes() + "old usb";

const std::vector<test::ZipEntryInput> kPlatformTools = {
    {.name = "platform-tools/", .data = ""},
    {.name = "platform-tools/adb.exe", .data = kNewADB},
    {.name = "platform-tools/AdbWinApi.dll", .data = kNewAPI},
    {.name = "platform-tools/fastboot.exe", .data = "not wanted"},
    {.name = "platform-tools/AdbWinUsbApi.dll", .data = kNewUSB},
};

// Fresh temporary and program folders per test, a local archive server, the log on a FakeView.
class Provisioning : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = test::LocalHttpServer::start();
    ASSERT_TRUE(s.ok()) << s.error().text;
    server = std::move(s.value());
    config.tempFolder = temp.path();
    config.exeFolder = exe.path();
    config.archiveURL = server->url(kPlatformToolsPath);
    config.limits = {1000ms, 20000ms};
    ui::attach(&view, [] { return true; });
    ui::runPosted();
    view.logLines.clear();
  }
  void TearDown() override {
    ui::runPosted();
    ui::attach(nullptr, [] { return true; });
    // No archive of this download is ever left behind.
    for (const std::string& name : test::folderEntries(temp.path()))
      EXPECT_NE(name.rfind("adbtools_", 0), 0u) << name;
  }
  std::vector<std::string> logged() {
    ui::runPosted();
    return view.logTexts();
  }
  std::string privateFolder() const { return joinPath(config.tempFolder, kADBFolderName); }
  int downloads() const { return server->requestCount(kPlatformToolsPath); }
  // Writes a set into `folder`, made first: `adb` as "adb.exe", `api` and `usb` as the libraries
  // unless absent.
  static void writeSet(const std::string& folder, const std::string& adb,
                       std::optional<std::string> api = kOldAPI,
                       std::optional<std::string> usb = kOldUSB) {
    ASSERT_FALSE(createFolders(folder));
    ASSERT_TRUE(test::writeWholeFile(joinPath(folder, "adb.exe"), adb));
    if (api) {
      ASSERT_TRUE(test::writeWholeFile(joinPath(folder, "AdbWinApi.dll"), *api));
    }
    if (usb) {
      ASSERT_TRUE(test::writeWholeFile(joinPath(folder, "AdbWinUsbApi.dll"), *usb));
    }
  }
  // The private folder holds the downloaded set, and nothing else.
  void expectNewSet() {
    EXPECT_EQ(test::folderEntries(privateFolder()),
              (std::vector<std::string>{"AdbWinApi.dll", "AdbWinUsbApi.dll", "adb.exe"}));
    EXPECT_EQ(test::readWholeFile(joinPath(privateFolder(), "adb.exe")), kNewADB);
    EXPECT_EQ(test::readWholeFile(joinPath(privateFolder(), "AdbWinApi.dll")), kNewAPI);
    EXPECT_EQ(test::readWholeFile(joinPath(privateFolder(), "AdbWinUsbApi.dll")), kNewUSB);
  }

  test::FreshFolder temp, exe;
  std::unique_ptr<test::LocalHttpServer> server;
  ProvisionConfig config;
  test::FakeView view;
};

TEST_F(Provisioning, AnAdbAlreadyPresentIsUsedWithoutNetworkOrLog) {
  // The private folder wins over the program's folder.
  writeSet(privateFolder(), test::peImageBytes() + "private");
  writeSet(exe.path(), test::peImageBytes() + "beside");
  auto got = setupADBIn(config);
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got.value(), joinPath(privateFolder(), "adb.exe"));

  // Only beside the program: that one, and the private folder is not created.
  test::FreshFolder otherTemp;
  config.tempFolder = otherTemp.path();
  got = setupADBIn(config);
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got.value(), joinPath(exe.path(), "adb.exe"));
  EXPECT_TRUE(test::folderEntries(otherTemp.path()).empty());

  EXPECT_EQ(downloads(), 0);
  EXPECT_TRUE(logged().empty());
}

TEST_F(Provisioning, DownloadsAndUnpacksTheThreeFilesIntoThePrivateFolder) {
  // Served over a little more than 3 seconds: one progress line, with whole megabytes.
  HttpReply r = zipReply(kPlatformTools);
  const std::string bytes = r.body[0].data;
  r.body = {{bytes.substr(0, 10)}, {bytes.substr(10), 3300ms}};
  config.limits.stall = 15000ms;  // four times the gap
  server->route(kPlatformToolsPath, r);
  auto got = setupADBIn(config);
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got.value(), joinPath(privateFolder(), "adb.exe"));
  expectNewSet();
  EXPECT_EQ(logged(), (std::vector<std::string>{kPrep, "Downloading components... 0 MB"}));
  EXPECT_EQ(test::folderEntries(temp.path()), std::vector<std::string>{kADBFolderName});

  // The next run finds it and does not download again.
  EXPECT_EQ(setupADBIn(config).value(), got.value());
  EXPECT_EQ(downloads(), 1);
}

// A set that cannot work is fetched again as on first use, replacing what is there: after a power
// cut between the rename and the disk write any of the three files can be empty or zero-filled
// (a set written by a build that did not flush), and adb would fail every start. An unusable set
// beside the program is passed over and left alone.
TEST_F(Provisioning, ASetThatCannotWorkIsFetchedAgain) {
  server->route(kPlatformToolsPath, zipReply(kPlatformTools));
  const std::string image = test::peImageBytes();
  const std::string zeros(4096, '\0');
  const struct {
    const char* name;
    std::string adb;
    std::optional<std::string> api, usb;
  } cases[] = {
      {"an empty adb.exe", "", kOldAPI, kOldUSB},
      {"an adb.exe of zeros", zeros, kOldAPI, kOldUSB},
      {"an adb.exe cut off in its header", image.substr(0, 0x84), kOldAPI, kOldUSB},
      {"a text named adb.exe", "this is not a program\r\n", kOldAPI, kOldUSB},
      {"no AdbWinApi.dll", image, std::nullopt, kOldUSB},
      {"no AdbWinUsbApi.dll", image, kOldAPI, std::nullopt},
      {"an empty AdbWinApi.dll", image, "", kOldUSB},
      {"an AdbWinApi.dll of zeros", image, zeros, kOldUSB},
      {"an empty AdbWinUsbApi.dll", image, kOldAPI, ""},
      {"an AdbWinUsbApi.dll of zeros", image, kOldAPI, zeros},
      {"an AdbWinUsbApi.dll cut off in its header", image, kOldAPI, kOldUSB.substr(0, 0x84)},
  };
  int expected = 0;
  for (const auto& c : cases) {
    for (const bool beside : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (beside ? ", beside the program" : ", private folder"));
      test::FreshFolder caseTemp, caseExe;
      config.tempFolder = caseTemp.path();
      config.exeFolder = caseExe.path();
      const std::string brokenIn = beside ? caseExe.path() : privateFolder();
      writeSet(brokenIn, c.adb, c.api, c.usb);
      const std::vector<std::string> brokenFiles = test::folderEntries(brokenIn);

      auto got = setupADBIn(config);
      ASSERT_TRUE(got.ok()) << got.error().text;
      EXPECT_EQ(got.value(), joinPath(privateFolder(), "adb.exe"));
      EXPECT_EQ(downloads(), ++expected);
      EXPECT_EQ(logged().at(0), kPrep);
      view.logLines.clear();
      expectNewSet();
      if (beside) {
        EXPECT_EQ(test::folderEntries(caseExe.path()), brokenFiles);
        EXPECT_EQ(test::readWholeFile(joinPath(caseExe.path(), "adb.exe")), c.adb);
      }
      // The next start uses the new set.
      EXPECT_EQ(setupADBIn(config).value(), got.value());
      EXPECT_EQ(downloads(), expected);
    }
  }
}

// On Windows a virus scanner opens a file just written, or one about to be replaced, for a
// moment. A helper process holds the old "adb.exe" without share-delete: for half a second the
// set-up waits it out; for longer than the bound it reports, and none of the new set is in
// place (the libraries already moved are taken back). Wine keeps sharing modes as Windows does.
TEST_F(Provisioning, ASetIsPutInPlaceWhileAScannerHoldsAFileForAMoment) {
  server->route(kPlatformToolsPath, zipReply(kPlatformTools));
  writeSet(privateFolder(), "");
  {
    const test::FileHolder scanner(joinPath(privateFolder(), "adb.exe"), 500ms);
    ASSERT_TRUE(scanner.holding());
    auto got = setupADBIn(config);
    ASSERT_TRUE(got.ok()) << got.error().text;
    expectNewSet();
  }

  writeSet(privateFolder(), "");
  const test::FileHolder stubborn(joinPath(privateFolder(), "adb.exe"), std::nullopt);
  ASSERT_TRUE(stubborn.holding());
  const auto start = std::chrono::steady_clock::now();
  auto refused = setupADBIn(config);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text.find("(still in use after 5 s)"), std::string::npos)
      << refused.error().text;
  EXPECT_GE(took, kInUseRetryBound);
  EXPECT_LT(took, 4 * kInUseRetryBound);
  EXPECT_EQ(test::folderEntries(privateFolder()), std::vector<std::string>{"adb.exe"});
  EXPECT_EQ(test::readWholeFile(joinPath(privateFolder(), "adb.exe")), "");
}

TEST_F(Provisioning, FailuresReturnTheCauseAndLeaveNoArchive) {
  HttpReply notFound;
  notFound.status = 404;
  HttpReply stalled;
  stalled.body = {{"PK"}, {"never", 20s}};
  HttpReply notZip;
  notZip.body = {{"<html>not an archive</html>"}};
  struct Case {
    const char* name;
    HttpReply reply;
    const char* error;  // the start of the error text
  };
  const Case cases[] = {
      {"404", notFound, "HTTP 404"},
      {"stall", stalled, "cancelled: no data for 1 s"},
      {"not a ZIP file", notZip, ""},
      {"an entry missing", zipReply({kPlatformTools[1], kPlatformTools[2]}),
       "adb files not found in archive (2/3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FreshFolder caseTemp, caseExe;
    config.tempFolder = caseTemp.path();
    config.exeFolder = caseExe.path();
    server->route(kPlatformToolsPath, c.reply);
    auto got = setupADBIn(config);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text.rfind(c.error, 0), 0u) << got.error().text;
    EXPECT_EQ(logged().at(0), kPrep);
    view.logLines.clear();
    // The private folder was made before the download; nothing else remains.
    EXPECT_EQ(test::folderEntries(caseTemp.path()), std::vector<std::string>{kADBFolderName});
    EXPECT_FALSE(pathExists(joinPath(joinPath(caseTemp.path(), kADBFolderName), "adb.exe")));
  }
}

TEST_F(Provisioning, AFailedSetUpHoldsForTheProcessWithoutAnotherDownload) {
  HttpReply notFound;
  notFound.status = 404;
  server->route(kPlatformToolsPath, notFound);
  ADBOnce gate;
  auto first = gate.get([&] { return setupADBIn(config); });
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().text, "HTTP 404");
  EXPECT_EQ(logged().size(), 1u);

  server->route(kPlatformToolsPath, zipReply(kPlatformTools));  // would succeed now
  for (int i = 0; i < 2; ++i) {
    auto again = gate.get([&] { return setupADBIn(config); });
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text, "HTTP 404");
  }
  EXPECT_EQ(downloads(), 1);
  EXPECT_EQ(logged().size(), 1u);
}

TEST_F(Provisioning, CallersArrivingDuringTheSetUpWaitForItsOutcome) {
  HttpReply slow = zipReply(kPlatformTools);
  slow.headerDelay = 300ms;
  server->route(kPlatformToolsPath, slow);
  config.limits.stall = 1500ms;  // four times the wait for the headers
  ADBOnce gate;
  std::vector<Result<std::string>> results(4, Error{"not run"});
  std::vector<std::thread> callers;
  for (auto& r : results)
    callers.emplace_back([&] { r = gate.get([&] { return setupADBIn(config); }); });
  for (auto& t : callers) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(r.value(), joinPath(privateFolder(), "adb.exe"));
  }
  EXPECT_EQ(downloads(), 1);
}

}  // namespace
}  // namespace ta
