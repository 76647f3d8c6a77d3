#include "adb/adb_runner_win.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "model/lang.h"
#include "platform/handle_win.h"
#include "platform/text_win.h"
#include "test_support/adb_double_fixture_win.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using test::doublePath;
using test::ScopedEnv;
using test::ScopedScript;

// The failure keeps adb's exit status and what it said, without the server's start notices, and
// never has an empty text.
TEST(RunProgram, ResultFollowsTheExitStatus) {
  struct Case {
    const char* steps;
    bool ok;
    const char* text;
    Fault fault = Fault::Unknown;
    long long code = 0;
  } cases[] = {
      {"out \\n\\n  abc  \\r\\n\\n", true, "abc"},
      {"out \\r\\n x\\r\\ny \xE3\x80\x80\xC2\xA0", true, "x\r\ny"},  // Unicode blanks trimmed too
      {"err only a warning\\n", true, ""},
      {"out some output\nerr \\n  device offline  \\r\\n\nexit 1", false, "device offline",
       Fault::ADBFailed, 1},
      {"out \\n Failure [INSTALL_FAILED] \\n\nexit 2", false, "Failure [INSTALL_FAILED]",
       Fault::ADBFailed, 2},
      {"err \\r\\n\nexit 1", false, "adb ended with exit status 1", Fault::ADBSilent, 1},
      {"err adb: failed to install C:\\\\T\\\\act_1.apk: \nexit 1", false,
       "adb: failed to install C:\\T\\act_1.apk: adb ended with exit status 1",
       Fault::ADBNothingAfterPrefix, 1},
      // adb's notices on a cold start go to standard error: a list is all Connect reads, and a
      // server that could not start is explained by what follows them.
      {"err * daemon not running; starting now at tcp:5037\\n* daemon started successfully\\n\n"
       "out List of devices attached\\nR58M\\toffline\\n\\n",
       true, "List of devices attached\nR58M\toffline"},
      {"err * daemon not running; starting now at tcp:5037\\n"
       "* failed to start daemon\\nadb: cannot connect to daemon\\n\nexit 1",
       false, "* failed to start daemon\nadb: cannot connect to daemon", Fault::ADBServerRestarted,
       1},
  };
  for (const Case& c : cases) {
    ScopedScript script(c.steps);
    const Result<std::string> r = runProgram(doublePath(), 20s, {});
    ASSERT_EQ(r.ok(), c.ok) << c.steps;
    EXPECT_EQ(r.ok() ? r.value() : r.error().text, c.text) << c.steps;
    if (!r.ok()) {
      EXPECT_EQ(r.error().fault, c.fault) << c.steps;
      EXPECT_EQ(r.error().code, c.code) << c.steps;
    }
  }
}

TEST(RunProgram, HostileArgumentsArriveExactly) {
  const std::vector<std::string> args = {
      "-s",         "SER 1",
      "",           "a\" \"b",
      "\\\\\"",     "x\\",
      "tab\there",  "C:\\my dir\\",
      "Қазақ 中文", "& | < > ^ %PATH% !x!",
      "\"",         "trailing space ",
  };
  ScopedScript script("args");
  const Result<std::string> r = runProgram(doublePath(), 20s, args);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(nlohmann::json::parse(r.value(), nullptr, false), nlohmann::json(args)) << r.value();
}

TEST(RunProgram, ProgramPathWithBlanksAndNonASCIILettersStarts) {
  test::TempFolder dir(L"adb dir Łoś 中文");
  const std::filesystem::path copy = dir.path() / L"platform tools" / L"adb.exe";
  std::error_code ec;
  std::filesystem::create_directories(copy.parent_path(), ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(CopyFileW(widen(doublePath()).c_str(), copy.c_str(), TRUE));
  ScopedScript script("args");
  const Result<std::string> r = runProgram(narrow(copy.wstring()), 20s, {"devices"});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r.value(), "[\"devices\"]");
}

// A copy of the double whose import of WS2_32.dll names a DLL of the same length that is not
// there ("WS2_3Q.dll"), as when an antivirus takes AdbWinApi.dll from beside adb.exe: the loader
// ends it before its code runs, silent, with STATUS_DLL_NOT_FOUND. With a file of that name that
// is no Windows image, Windows says STATUS_INVALID_IMAGE_FORMAT; Wine 8 was measured to say
// STATUS_DLL_NOT_FOUND there too (it goes on to look for a DLL of its own), so this case takes
// either, and the other status is covered by adb_failure_test natively.
TEST(RunProgram, AFileOfTheProgramMissingOrNoImageIsSaidSo) {
  test::TempFolder dir(L"adb lacks a dll");
  const std::filesystem::path copy = dir.path() / L"adb.exe";
  std::string image = test::readText(widen(doublePath()));
  const std::string wanted = "WS2_32.dll";
  const size_t at = image.find(wanted);
  ASSERT_NE(at, std::string::npos) << "the double imports " << wanted;
  image.replace(at, wanted.size(), "WS2_3Q.dll");
  {
    std::ofstream out(copy, std::ios::binary);
    out << image;
  }
  const std::string program = narrow(copy.wstring());
  const struct {
    const char* dll;  // the content of WS2_3Q.dll beside it; none: no such file
    unsigned status;
    unsigned statusUnderWine;
  } cases[] = {{nullptr, 0xC0000135u, 0xC0000135u},
               {"not a Windows image", 0xC000007Bu, 0xC0000135u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    if (c.dll) std::ofstream(dir.path() / L"WS2_3Q.dll", std::ios::binary) << c.dll;
    const Result<std::string> r = runProgram(program, 20s, {"devices"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().fault, Fault::ADBFileMissing) << r.error().text;
    const auto status = static_cast<unsigned>(r.error().code);
    EXPECT_TRUE(status == c.status || status == c.statusUnderWine) << std::hex << status;
    EXPECT_EQ(r.error().subject, program);
  }
}

TEST(RunProgram, StartsTheChildHidden) {
  ScopedScript script("startup-info");
  const Result<std::string> r = runProgram(doublePath(), 20s, {});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r.value(), "show-window=1 show=0");  // STARTF_USESHOWWINDOW, SW_HIDE
}

bool processIsGone(const std::string& pidText, DWORD waitMs) {
  const DWORD pid = static_cast<DWORD>(std::stoul(pidText));
  UniqueHandle p(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return !p || WaitForSingleObject(p.get(), waitMs) == WAIT_OBJECT_0;
}

class ScopedLang {
 public:
  explicit ScopedLang(const Lang& lang) : old_(curLang.exchange(&lang)) {}
  ~ScopedLang() { curLang.store(old_); }

 private:
  const Lang* old_;
};

// The time-out ends the double and the process it started, well before either would end by
// itself, and names the limit in the language current at that moment. A grandchild that keeps
// the pipes open after the child has ended runs into the time-out as well.
TEST(RunProgram, TimeOutEndsTheWholeTreeAndSaysSoInTheCurrentLanguage) {
  struct Case {
    size_t lang;
    const char* grandchild;
    const char* childEnd;
  } cases[] = {
      {0, "grandchild", "sleep 30000"},
      {2, "grandchild-holding", "exit 0"},
      {7, "grandchild", "sleep 30000"},
  };
  for (const Case& c : cases) {
    ScopedLang lang(langs[c.lang]);
    test::TempFolder dir;
    const std::filesystem::path childPid = dir.path() / L"child.pid";
    const std::filesystem::path grandchildPid = dir.path() / L"grandchild.pid";
    ScopedScript script("pid-file " + narrow(childPid.wstring()) + "\n" + c.grandchild + " 30000 " +
                        narrow(grandchildPid.wstring()) + "\n" + c.childEnd);
    const auto start = std::chrono::steady_clock::now();
    const Result<std::string> r = runProgram(doublePath(), 1s, {"devices"});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok()) << c.grandchild;
    EXPECT_EQ(r.error().text, std::string(langs[c.lang].Timeout) + " (1s)");
    EXPECT_EQ(r.error().fault, Fault::ADBTimedOut);
    EXPECT_EQ(r.error().code, 1);
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 8s);
    const std::string child = test::readText(childPid), grandchild = test::readText(grandchildPid);
    ASSERT_FALSE(child.empty());
    ASSERT_FALSE(grandchild.empty());
    EXPECT_TRUE(processIsGone(child, 0)) << "the child is ended before the call returns";
    EXPECT_TRUE(processIsGone(grandchild, 3000)) << c.grandchild << " outlived the time-out";
  }
}

// adb starts its server on the first command and leaves it running for later ones: a command
// that ends normally does not take what it started with it.
TEST(RunProgram, ProcessLeftBehindByANormalEndKeepsRunning) {
  test::TempFolder dir;
  const std::filesystem::path helperPid = dir.path() / L"helper.pid";
  ScopedScript script("grandchild 5000 " + narrow(helperPid.wstring()) + "\nout started");
  const auto start = std::chrono::steady_clock::now();
  const Result<std::string> r = runProgram(doublePath(), 20s, {"start-server"});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the call waited for the helper";
  const std::string helper = test::readText(helperPid);
  ASSERT_FALSE(helper.empty());
  EXPECT_FALSE(processIsGone(helper, 500)) << "the helper was ended with the command";
}

// Each call has its own pipes and waits: a short command is not held up by a long one.
TEST(RunProgram, ShortCommandReturnsPromptlyWhileALongOneRuns) {
  test::TempFolder dir;
  const std::filesystem::path longPid = dir.path() / L"long.pid";
  std::future<Result<std::string>> longRun;
  {
    ScopedScript script("pid-file " + narrow(longPid.wstring()) + "\nsleep 30000");
    longRun = std::async(std::launch::async, [] { return runProgram(doublePath(), 4s, {}); });
    ASSERT_FALSE(test::waitForText(longPid, 10000).empty()) << "the long command did not start";
  }
  ScopedScript script("out short\\n");
  const auto start = std::chrono::steady_clock::now();
  const Result<std::string> shortRun = runProgram(doublePath(), 20s, {});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(shortRun.ok()) << shortRun.error().text;
  EXPECT_EQ(shortRun.value(), "short");
  EXPECT_LT(took, 2s);
  EXPECT_EQ(longRun.wait_for(0s), std::future_status::timeout) << "the long one ended early";
  const Result<std::string> longResult = longRun.get();
  ASSERT_FALSE(longResult.ok());
  EXPECT_EQ(longResult.error().text, "Timeout (4s)");
}

TEST(RunProgram, DoubleAnswersDeviceListAndAndroidIDLikeADB) {
  ScopedScript script("adb");
  ScopedEnv devices(L"ADB_DOUBLE_DEVICES", L"R58N12\tdevice\nemulator-5554\toffline");
  ScopedEnv id(L"ADB_DOUBLE_ANDROID_ID", L" 0123456789abcdef ");
  const auto ask = [](std::vector<std::string> args) {
    const Result<std::string> r = runProgram(doublePath(), 20s, args);
    return r.ok() ? "ok: " + r.value() : "error: " + r.error().text;
  };
  EXPECT_EQ(ask({"devices"}),
            "ok: List of devices attached\nR58N12\tdevice\nemulator-5554\toffline");
  EXPECT_EQ(ask({"-s", "R58N12", "shell", "settings", "get", "secure", "android_id"}),
            "ok: 0123456789abcdef");
  EXPECT_EQ(ask({"-s", "emulator-5554", "shell", "settings", "get", "secure", "android_id"}),
            "error: error: device offline");
  EXPECT_EQ(ask({"reboot"}), "error: adb: unknown command reboot");
}

}  // namespace
}  // namespace ta
