// Downloads onto a disk that fills while they write: an error, and no partial file left.
// The small disk is a 1 MiB tmpfs that CTest mounts around this test (tests/faults/small_disk.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "activation/component_download_win.h"
#include "adb/provisioning_win.h"
#include "model/error_text.h"
#include "model/system_hints.h"
#include "platform/files_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/local_http_server_win.h"
#include "test_support/zip_builder.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
constexpr HttpLimits kShort{2000ms, 20000ms};

// The small disk's folder, or empty when there is none (tmpfs could not be mounted).
std::string smallDisk() {
  const char* folder = std::getenv("TA_SMALL_DISK");
  if (!folder || !*folder) return {};
  ULARGE_INTEGER total{};
  if (!GetDiskFreeSpaceExA(folder, nullptr, &total, nullptr)) return {};
  return total.QuadPart <= 8ull * 1024 * 1024 ? std::string(folder) : std::string();
}

TEST(FullDisk, DownloadsFailAndLeaveNoPartialFile) {
  const std::string disk = smallDisk();
  if (disk.empty()) GTEST_SKIP() << "no small disk mounted (mounting tmpfs needs root)";
  auto started = test::LocalHttpServer::start();
  ASSERT_TRUE(started.ok()) << started.error().text;
  const auto server = std::move(started.value());

  const std::string big(4 * 1024 * 1024, 'x');
  test::HttpReply apk;
  apk.body = {{big}};
  server->route("/big.apk", apk);
  test::HttpReply tools;
  tools.body = {{test::buildZip({{.name = "platform-tools/adb.exe", .data = big},
                                 {.name = "platform-tools/AdbWinApi.dll", .data = "a"},
                                 {.name = "platform-tools/AdbWinUsbApi.dll", .data = "u"}})}};
  server->route(kPlatformToolsPath, tools);

  test::TempDirOverride override(disk);
  auto downloaded = downloadToTempWithin(server->url("/big.apk"), 1, 1, "big", kShort);
  ASSERT_FALSE(downloaded.ok()) << downloaded.value();
  EXPECT_FALSE(downloaded.error().text.empty());
  std::printf("component download on a full disk: %s (code %lld)\n",
              downloaded.error().text.c_str(), downloaded.error().code);
  // The system's code says the disk is full: the hint names the drive to free.
  EXPECT_TRUE(systemFailureHint(downloaded.error()) == (Hint{&Lang::HintDiskFull, "Z:"}))
      << downloaded.error().code;
  // The program's words in the window's language, the path and the system's words as they are.
  EXPECT_EQ(localErrorText(downloaded.error(), langs[0]), downloaded.error().text);
  EXPECT_EQ(localErrorText(downloaded.error(), langs[8]),
            "не удаётся записать " + downloaded.error().subject + ": " + downloaded.error().detail);
  EXPECT_EQ(test::folderEntries(disk), std::vector<std::string>{});

  ProvisionConfig config;
  config.tempFolder = disk;
  config.archiveURL = server->url(kPlatformToolsPath);
  config.limits = kShort;
  auto adb = setupADBIn(config);
  ASSERT_FALSE(adb.ok()) << adb.value();
  std::printf("adb set-up on a full disk: %s (code %lld)\n", adb.error().text.c_str(),
              adb.error().code);
  EXPECT_TRUE(adbSetUpHint(adb.error()) ==
              (Hint{.text = &Lang::HintDiskFull, .arg = "Z:", .frame = &Lang::HintADBDownload}))
      << adb.error().code;
  // The private folder may remain, empty: no archive, no adb.exe, no partly written file.
  for (const std::string& entry : test::folderEntries(disk)) {
    EXPECT_EQ(entry, kADBFolderName);
    EXPECT_EQ(test::folderEntries(joinPath(disk, entry)), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ta
