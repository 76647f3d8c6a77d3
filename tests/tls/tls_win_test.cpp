// The three downloads over HTTPS against real local TLS servers: a certificate issued for
// "localhost" by a CA the system trusts passes, so the refusals mean something; one that is
// self-signed, issued for another host or expired is refused; so is a redirect from HTTPS to
// plain HTTP, before anything is sent in clear. Each refusal reaches the user as the path's
// normal error line and leaves no file behind.
//
// run_tls_tests.sh starts the servers and trusts the test CA, and passes:
//   TA_TLS_CONTENT                the folder the servers serve (the test writes it)
//   TA_TLS_URL_<SERVER>           https://localhost:PORT of each server (http:// for PLAIN)
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "activation/component_download_win.h"
#include "activation/flows.h"
#include "activation/manifest_fetch_win.h"
#include "adb/provisioning_win.h"
#include "device/connect.h"
#include "device/device_state.h"
#include "model/hint.h"
#include "model/lang.h"
#include "model/system_hints.h"
#include "model/ui.h"
#include "platform/files_win.h"
#include "platform/http_win.h"
#include "test_support/fake_view.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/zip_builder.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

constexpr HttpLimits kLimits{10s, 30s};
constexpr const char* kManifestPath = "/api/activator/download";
constexpr const char* kComponentPath = "/component.apk";
const DeviceIdentity kUnit{"SER1", "0123456789abcdef"};

const std::string kManifest =
    R"({"steps":[{"adb":"shell echo tls","name":"tls"}],"uninstall_steps":[]})";
const std::string kADBExe = "adb.exe bytes";
// Larger than one read, so the component arrives in several pieces.
const std::string kComponent = [] {
  std::string s;
  for (int i = 0; s.size() < 300 * 1024; ++i) s += "component piece " + std::to_string(i) + "\n";
  return s;
}();

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string serverURL(const std::string& server) {
  std::string name = "TA_TLS_URL_" + server;
  for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(c));
  return env(name.c_str());
}

// Writes what the servers serve, beneath the folder they serve from.
void writeContent(const std::string& root) {
  const std::string tools = std::string(kPlatformToolsPath).substr(1);
  const std::string archive = test::buildZip({
      {"platform-tools/adb.exe", kADBExe},
      {"platform-tools/AdbWinApi.dll", "api dll"},
      {"platform-tools/AdbWinUsbApi.dll", "usb dll"},
  });
  const std::pair<std::string, const std::string&> files[] = {
      {std::string(kManifestPath).substr(1), kManifest},
      {tools, archive},
      {std::string(kComponentPath).substr(1), kComponent},
  };
  for (const auto& [path, bytes] : files) {
    std::string file = root;
    for (char c : "/" + path) file += c == '/' ? '\\' : c;
    ASSERT_FALSE(createFolders(parentFolder(file))) << file;
    ASSERT_TRUE(test::writeWholeFile(file, bytes)) << file;
  }
}

enum class Download { Manifest, PlatformTools, Component };

const char* downloadName(Download d) {
  switch (d) {
    case Download::Manifest:
      return "manifest";
    case Download::PlatformTools:
      return "Platform-Tools";
    case Download::Component:
      return "component";
  }
  return "?";
}

// What one download showed the user, what it left in the temporary folder, and whether its
// content arrived whole where the program uses it.
struct Seen {
  std::vector<std::string> log;
  std::vector<std::string> tempEntries;
  std::vector<std::string> privateEntries;  // the adb folder, when it exists
  bool arrived = false;
  std::string error;  // the program's error text, when there was one
  Error failure;      // the whole error
};

// The line after the failure line: its hint, or "" when the cause was not told.
std::string lineAfter(const Seen& s, const std::string& line) {
  for (size_t i = 0; i + 1 < s.log.size(); ++i)
    if (s.log[i] == line) return s.log[i + 1];
  return "";
}

bool hasLine(const Seen& s, const std::string& line) {
  return std::find(s.log.begin(), s.log.end(), line) != s.log.end();
}

// Install: the manifest of `base`, whose one step installs the file it names.
void runManifest(const std::string& base, Seen& seen) {
  Args asked;
  FlowDeps deps;
  deps.fetchManifest = [&](const std::string& id) {
    Result<Manifest> m = fetchManifest(base, id, kLimits.total);
    if (!m) seen.error = m.error().text;
    if (!m) seen.failure = m.error();
    return m;
  };
  deps.steps.runADB = [&](std::chrono::seconds, const Args& args) -> Result<std::string> {
    asked = args;
    return std::string("Success");
  };
  deps.steps.downloadToTemp = [](const std::string&, int, int, const std::string&) {
    return Result<std::string>(Error{"the manifest names no component"});
  };
  deps.steps.removeFile = [](const std::string& path) { deleteFile(path); };
  runFlow(deps, FlowKind::Install);
  seen.arrived = asked == Args{"-s", kUnit.serial, "shell", "echo", "tls"};
}

// Connect on a first start: adb is set up from the Platform-Tools archive of `base`, then run.
void runPlatformTools(const std::string& base, const std::string& temp, Seen& seen) {
  ProvisionConfig config;
  config.tempFolder = temp;
  config.archiveURL = base + kPlatformToolsPath;
  config.limits = kLimits;
  // As runADB does with ensureADB: a failed set-up comes back unchanged.
  connectTask([&](std::chrono::seconds, const Args&) -> Result<std::string> {
    Result<std::string> adb = setupADBIn(config);
    if (!adb) {
      seen.error = adb.error().text;
      seen.failure = adb.error();
      return adb.error();
    }
    seen.arrived = test::readWholeFile(adb.value()) == kADBExe;
    return std::string("List of devices attached\n");
  });
}

// Install: one step whose component comes from `base`; the step's adb reads the file it gets.
void runComponent(const std::string& base, Seen& seen) {
  StepDeps deps;
  deps.runADB = [&](std::chrono::seconds, const Args& args) -> Result<std::string> {
    seen.arrived = test::readWholeFile(args.back()) == kComponent;
    return std::string("Success");
  };
  deps.downloadToTemp = [&](const std::string& url, int n, int count, const std::string& name) {
    Result<std::string> file = downloadToTempWithin(url, n, count, name, kLimits);
    if (!file) seen.error = file.error().text;
    if (!file) seen.failure = file.error();
    return file;
  };
  deps.removeFile = [](const std::string& path) { deleteFile(path); };
  executeSteps(deps, {Step{"install {apk}", base + kComponentPath, "tls"}}, &Lang::ActivateBtn);
}

// One download from `base` in a temporary folder of its own, watched through a FakeView.
Seen download(Download what, const std::string& base) {
  test::FreshFolder temp;
  test::TempDirOverride tempOverride(temp.path());
  test::FakeView view;
  ui::attach(&view, [] { return true; });
  ui::runPosted();
  setIdentifiedDevice(kUnit);
  setDeviceSerial(kUnit.serial);

  Seen seen;
  switch (what) {
    case Download::Manifest:
      runManifest(base, seen);
      break;
    case Download::PlatformTools:
      runPlatformTools(base, temp.path(), seen);
      break;
    case Download::Component:
      runComponent(base, seen);
      break;
  }
  ui::runPosted();
  ui::attach(nullptr, [] { return true; });
  seen.log = view.logTexts();
  seen.tempEntries = test::folderEntries(temp.path());
  if (what == Download::PlatformTools)
    seen.privateEntries = test::folderEntries(joinPath(temp.path(), kADBFolderName));
  return seen;
}

// The line the user reads when the download fails with `text`.
std::string errorLine(Download what, const std::string& text) {
  switch (what) {
    case Download::Manifest:
      return "Failed to fetch data: " + text;
    case Download::PlatformTools:
      return "ADB: " + text;
    case Download::Component:
      return "Step 1 of 1 — error: Download error: " + text;
  }
  return "";
}

// The temporary folder after a download, success or not: only the folder adb's set-up makes,
// with adb's three files in it when they arrived. No act_*.apk, no adbtools_*.zip.
void expectNoFileLeft(Download what, const Seen& seen) {
  if (what != Download::PlatformTools) {
    EXPECT_EQ(seen.tempEntries, std::vector<std::string>{});
    return;
  }
  EXPECT_EQ(seen.tempEntries, std::vector<std::string>{kADBFolderName});
  if (seen.arrived) {
    EXPECT_EQ(seen.privateEntries,
              (std::vector<std::string>{"AdbWinApi.dll", "AdbWinUsbApi.dll", "adb.exe"}));
  } else {
    EXPECT_EQ(seen.privateEntries, std::vector<std::string>{});
  }
}

// The requests the plain HTTP server has had (its /_requests does not count itself).
Result<int> plainRequests() {
  auto get = HttpGet::open(serverURL("plain") + "/_requests", kLimits);
  if (!get) return get.error();
  std::string body;
  char buf[32];
  for (;;) {  // to the end, so the transfer is over when the object goes
    Result<size_t> n = get.value()->read(buf, sizeof(buf));
    if (!n) return n.error();
    if (n.value() == 0) break;
    body.append(buf, n.value());
  }
  return std::atoi(body.c_str());
}

class Tls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (env("TA_TLS_CONTENT").empty()) return;
    writeContent(env("TA_TLS_CONTENT"));
  }
  void SetUp() override {
    ASSERT_FALSE(env("TA_TLS_CONTENT").empty()) << "run through tests/tls/run_tls_tests.sh";
    curLang.store(&langs[0]);
  }
};

constexpr Download kDownloads[] = {Download::Manifest, Download::PlatformTools,
                                   Download::Component};

// What a certificate refusal may read: the reason, where WinHTTP names it, or the short
// generic text of the secure connection (Windows names the reason only to a status callback,
// Wine 8 not at all).
constexpr const char* kSecureFailure = "secure connection failed";

// The hint line after a download's failure line, as the program logs it.
std::string hintLine(Download what, const Error& e) {
  const std::optional<Hint> hint =
      what == Download::PlatformTools ? adbSetUpHint(e) : systemFailureHint(e);
  return hint ? renderHint(*hint, langs[0]) : "";
}

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST_F(Tls, OnlyATrustedCertificateForTheHostIsAccepted) {
  // The hint names the cause as Windows tells it: through the status callback's reasons. Wine 8
  // (measured) calls no secure-failure callback and refuses every one of these certificates with
  // one code, ERROR_WINHTTP_SECURE_CHANNEL_ERROR (12157), which names no cause: no hint follows
  // under Wine, for the Platform-Tools download only the one that a new start tries again. So
  // under Wine the test checks that the line after the failure is the hint of what was
  // delivered, and prints it; the hint of each reason only Windows can show.
  struct Row {
    const char* server;
    const char* reason;  // nullptr: the download succeeds
    LangText windowsHint;
  } const rows[] = {
      {"good", nullptr, nullptr},
      {"plain", nullptr, nullptr},  // plain HTTP asked for directly is the program's choice
      {"self-signed", "server certificate not trusted", &Lang::HintIntercepted},
      {"wrong-host", "server certificate is for another name", &Lang::HintIntercepted},
      {"expired", "server certificate expired or not yet valid", &Lang::HintClock},
      {"not-yet-valid", "server certificate expired or not yet valid", &Lang::HintClock},
  };
  for (const Row& row : rows) {
    const std::string base = serverURL(row.server);
    ASSERT_FALSE(base.empty()) << row.server;
    for (Download what : kDownloads) {
      SCOPED_TRACE(std::string(row.server) + ", " + downloadName(what));
      const Seen seen = download(what, base);
      std::printf("%-13s %-14s %s (fault %d, code %lld)\n", row.server, downloadName(what),
                  seen.error.empty() ? "(content arrived)" : seen.error.c_str(),
                  static_cast<int>(seen.failure.fault), seen.failure.code);
      if (!row.reason) {
        EXPECT_TRUE(seen.arrived);
        EXPECT_EQ(seen.error, "");
        expectNoFileLeft(what, seen);
        continue;
      }
      EXPECT_FALSE(seen.arrived);
      EXPECT_TRUE(seen.error == row.reason || seen.error == kSecureFailure) << seen.error;
      EXPECT_TRUE(hasLine(seen, errorLine(what, seen.error))) << seen.error;
      const std::string hint = lineAfter(seen, errorLine(what, seen.error));
      std::printf("%-13s %-14s hint: %s\n", "", "", hint.empty() ? "(none)" : hint.c_str());
      // The step runner logs a download's hint after its step-error line (another change).
      if (what != Download::Component) {
        EXPECT_EQ(hint, hintLine(what, seen.failure));
      }
      if (!underWine()) {
        ASSERT_TRUE(systemFailureHint(seen.failure).has_value()) << seen.failure.code;
        EXPECT_EQ(systemFailureHint(seen.failure)->text, row.windowsHint);
      }
      expectNoFileLeft(what, seen);
    }
  }
}

TEST_F(Tls, RedirectFromHttpsToPlainHttpIsRefusedBeforeAnythingIsSentInClear) {
  const std::string base = serverURL("redirect");
  ASSERT_FALSE(base.empty());
  for (Download what : kDownloads) {
    SCOPED_TRACE(downloadName(what));
    const Result<int> before = plainRequests();
    ASSERT_TRUE(before.ok()) << before.error().text;

    const Seen seen = download(what, base);
    std::printf("%-11s %-14s %s\n", "redirect", downloadName(what), seen.error.c_str());
    EXPECT_FALSE(seen.arrived);
    // WinHTTP refuses the redirect itself; our own check of the final address stands behind.
    EXPECT_TRUE(seen.error == "redirect failed" ||
                seen.error == "redirect from HTTPS to plain HTTP refused")
        << seen.error;
    EXPECT_TRUE(hasLine(seen, errorLine(what, seen.error))) << seen.error;
    expectNoFileLeft(what, seen);
    const Result<int> after = plainRequests();
    ASSERT_TRUE(after.ok()) << after.error().text;
    EXPECT_EQ(after.value(), before.value());
  }
}

}  // namespace
}  // namespace ta
