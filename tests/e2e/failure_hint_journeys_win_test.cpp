// Failures of the network and the services, and an adb that an antivirus took away, through the
// real window: the seed's failure line as before, then the hint line that names the cause and
// what to do, in the language of the window, following a switch of language.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "journey_win.h"
#include "model/lang.h"
#include "model/text_format.h"
#include "platform/text_win.h"
#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;

// The host of the simulated services, as every hint names it.
std::string simHost() { return "127.0.0.1"; }

// `field` in the language at `lang`, its "%s" filled with `arg`.
std::wstring hintText(LangText field, const std::string& arg, size_t lang = 0) {
  return widen(formatText(langs[lang].*field, {arg}));
}

// The adb set-up's hint: the cause's within the frame of a failed download of Google's adb.
std::wstring adbDownloadHint(LangText cause, const std::string& arg, size_t lang = 0) {
  return widen(formatText(langs[lang].HintADBDownload, {formatText(langs[lang].*cause, {arg})}));
}

// The words of Latin letters in `text`.
std::set<std::wstring> latinWords(const std::wstring& text) {
  std::set<std::wstring> words;
  std::wstring word;
  for (wchar_t c : text + L" ") {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) {
      word += c;
    } else {
      if (!word.empty()) words.insert(word);
      word.clear();
    }
  }
  return words;
}

class FailureHints : public Journey {
 protected:
  void startConnected() {
    placeSimulatedADB();
    writeUnitConfig("devices=one\n");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(connectReadyUnit());
  }
};

struct ManifestCase {
  const char* name;
  const char* simSwitch;
  std::wstring cause;  // after "Failed to fetch data: "
  LangText hint;
  bool hostInHint = true;
};

void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

class ManifestFailureHint : public FailureHints,
                            public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestFailureHint, TheFailureLineThenItsHintInTheWindowsLanguage) {
  const ManifestCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(startConnected());
  simSet(std::string("manifest=") + c.simSwitch);
  const size_t before = log().size();
  clickAndWait(kInstallId, 60s);
  const std::string arg = c.hostInHint ? simHost() : "";
  EXPECT_EQ(linesFrom(log(), before),
            (Lines{L"Failed to fetch data: " + c.cause, hintText(c.hint, arg)}))
      << show(linesFrom(log(), before));
  // The line's own words and the whole hint follow the language; the cause was composed in
  // English, the language of its moment.
  selectLanguage(kRussian);
  EXPECT_EQ(linesFrom(log(), before),
            (Lines{langText(&Lang::ManifestErr, kRussian) + L": " + c.cause,
                   hintText(c.hint, arg, kRussian)}))
      << show(linesFrom(log(), before));
  EXPECT_TRUE(isEnabled(kConnectId) && isEnabled(kInstallId) && isEnabled(kRemoveId));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ManifestFailureHint,
    ::testing::Values(
        ManifestCase{"unit_unknown_404", "404", L"HTTP 404", &Lang::HintUnknownUnit, false},
        ManifestCase{"filter_403", "403", L"HTTP 403", &Lang::HintBlocked},
        ManifestCase{"proxy_sign_in_407", "407", L"HTTP 407", &Lang::HintProxySignIn},
        ManifestCase{"service_down_503", "503", L"HTTP 503", &Lang::HintServiceDown},
        ManifestCase{"sign_in_page", "html", L"invalid JSON at byte 1: invalid literal",
                     &Lang::HintSignInPage}),
    [](const ::testing::TestParamInfo<ManifestCase>& p) { return std::string(p.param.name); });

// In a Russian window the failure shows no English word: the program's own cause text comes
// from the language record, and only the host, the code and "JSON" stay as they are.
TEST_F(FailureHints, ARussianWindowShowsTheFailureWithoutEnglishWords) {
  ASSERT_NO_FATAL_FAILURE(startConnected());
  selectLanguage(kRussian);
  simSet("manifest=html");
  const size_t before = log().size();
  clickAndWait(kInstallId, 60s);
  const Lines got = linesFrom(log(), before);
  ASSERT_EQ(got, (Lines{L"Ошибка получения данных: недопустимый JSON в байте 1",
                        hintText(&Lang::HintSignInPage, simHost(), kRussian)}))
      << show(got);
  for (const std::wstring& line : got) {
    const std::set<std::wstring> allowed = {L"JSON", L"WiFi"};
    for (const std::wstring& word : latinWords(line))
      EXPECT_TRUE(allowed.count(word)) << narrow(word) << " in " << narrow(line);
  }
}

// Google's download refused (a filter's 403) on the first Connect: "ADB: HTTP 403", then the
// hint that the download of Google's adb failed, why, and that only a new start tries again. The
// next Connect answers the same at once, with the same hint.
TEST_F(FailureHints, ABlockedADBDownloadSaysWhyAndThatANewStartTriesAgain) {
  writeUnitConfig("devices=one\n");
  simSet("tools=403");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  const std::wstring hint = adbDownloadHint(&Lang::HintBlocked, simHost());
  EXPECT_EQ(linesFrom(log(), 2), (Lines{L"Searching for devices...",
                                        L"First launch: downloading components, please wait...",
                                        L"ADB: HTTP 403", hint}))
      << show(linesFrom(log(), 2));
  const size_t before = log().size();
  clickAndWait(kConnectId, 15s);
  EXPECT_EQ(linesFrom(log(), before), (Lines{L"Searching for devices...", L"ADB: HTTP 403", hint}))
      << show(linesFrom(log(), before));
  for (size_t lang = 0; lang < kLangCount; ++lang) {
    selectLanguage(static_cast<int>(lang));
    EXPECT_EQ(log().back().text, adbDownloadHint(&Lang::HintBlocked, simHost(), lang));
    saveScreenIfAsked(L"adb-download-0" + std::to_wstring(lang + 1) + L".bmp");
  }
}

// A hotel's WiFi answers the first Connect's download of Google's adb with its sign-in page: the
// unpacking's error as before, then the hint of the sign-in page.
TEST_F(FailureHints, ASignInPageForTheADBDownloadIsNamed) {
  writeUnitConfig("devices=one\n");
  simSet("tools=html");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  clickAndWait(kConnectId, 30s);
  EXPECT_EQ(
      linesFrom(log(), 2),
      (Lines{L"Searching for devices...", L"First launch: downloading components, please wait...",
             L"ADB: not a ZIP archive", adbDownloadHint(&Lang::HintSignInPage, simHost())}))
      << show(linesFrom(log(), 2));
}

// Google's server accepts the download and then sends nothing: after 30 s the set-up gives up.
// In a Russian window the cause is the program's own text in Russian, and the hint says there is
// no connection to the host, and that only a new start tries again.
TEST_F(FailureHints, AStalledADBDownloadInARussianWindowIsToldInRussian) {
  writeUnitConfig("devices=one\n");
  simSet("tools=stall");
  ASSERT_NO_FATAL_FAILURE(startProgram());
  selectLanguage(kRussian);
  const size_t before = log().size();
  clickAndWait(kConnectId, 60s);
  EXPECT_EQ(linesFrom(log(), before),
            (Lines{langText(&Lang::ScanADB, kRussian), langText(&Lang::ADBPrep, kRussian),
                   L"ADB: отменено: нет данных в течение 30 с",
                   adbDownloadHint(&Lang::HintOffline, simHost(), kRussian)}))
      << show(linesFrom(log(), before));
}

// adb.exe taken away after a Connect (as an antivirus does): the next Connect cannot start it,
// and the hint says so and what to do.
TEST_F(FailureHints, AnADBTakenAwayAfterTheSetUpIsNamedWithWhatToDo) {
  ASSERT_NO_FATAL_FAILURE(startConnected());
  const std::filesystem::path adb = privateFolder() / L"adb.exe";
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::remove(adb, ec)) << ec.message();
  const size_t before = log().size();
  clickAndWait(kConnectId, 15s);
  const Lines got = linesFrom(log(), before);
  ASSERT_EQ(got.size(), 3u) << show(got);
  EXPECT_EQ(got[0], L"Searching for devices...");
  std::printf("[ measured ] %s\n", narrow(got[1]).c_str());
  EXPECT_EQ(got[1].rfind(L"ADB: ", 0), 0u) << narrow(got[1]);  // the system's own words follow
  EXPECT_EQ(got[2], hintText(&Lang::HintADBRemoved, narrow(adb.wstring())));
  for (size_t lang = 0; lang < kLangCount; ++lang) {
    selectLanguage(static_cast<int>(lang));
    EXPECT_EQ(log().back().text, hintText(&Lang::HintADBRemoved, narrow(adb.wstring()), lang));
    saveScreenIfAsked(L"adb-removed-0" + std::to_wstring(lang + 1) + L".bmp");
  }
}

// adb.exe overwritten after a Connect with what is no Windows image (a scanner's stub, a file
// cut short): the next Connect cannot start it, and the hint is the same.
TEST_F(FailureHints, AnADBThatIsNoLongerAWindowsImageIsNamedWithWhatToDo) {
  ASSERT_NO_FATAL_FAILURE(startConnected());
  const std::filesystem::path adb = privateFolder() / L"adb.exe";
  {
    std::ofstream out(adb, std::ios::binary | std::ios::trunc);
    out << "This file was quarantined.\r\n";
  }
  const size_t before = log().size();
  clickAndWait(kConnectId, 15s);
  const Lines got = linesFrom(log(), before);
  ASSERT_EQ(got.size(), 3u) << show(got);
  std::printf("[ measured ] %s\n", narrow(got[1]).c_str());
  EXPECT_EQ(got[1].rfind(L"ADB: ", 0), 0u) << narrow(got[1]);
  EXPECT_EQ(got[2], hintText(&Lang::HintADBRemoved, narrow(adb.wstring()))) << narrow(got[1]);
}

// A DLL that adb.exe loads taken away after a Connect: adb starts and the loader ends it at
// once, silent, with STATUS_DLL_NOT_FOUND. The simulated adb loads no AdbWinApi.dll, so its
// import of msvcrt.dll is renamed to one of the same length that is not there. The line says
// that a file of adb is missing or damaged, in the language of the moment, and the hint names
// adb.exe as when it is gone.
TEST_F(FailureHints, AFileOfADBTakenAwayIsNamedWithWhatToDo) {
  ASSERT_NO_FATAL_FAILURE(startConnected());
  const std::filesystem::path adb = privateFolder() / L"adb.exe";
  std::string image;
  {
    std::ifstream in(adb, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t renamed = 0;
  for (size_t at; (at = image.find("msvcrt.dll")) != std::string::npos; ++renamed)
    image.replace(at, 10, "msvcrQ.dll");
  ASSERT_GT(renamed, 0u) << "the simulated adb imports msvcrt.dll";
  {
    std::ofstream out(adb, std::ios::binary | std::ios::trunc);
    out << image;
  }
  for (size_t lang = 0; lang < kLangCount; ++lang) {
    selectLanguage(static_cast<int>(lang));
    const size_t before = log().size();
    clickAndWait(kConnectId, 15s);
    const Lines got = linesFrom(log(), before);
    ASSERT_EQ(got.size(), 3u) << show(got);
    EXPECT_EQ(got[1], L"ADB: " + widen(formatText(langs[lang].ErrADBFiles, {"0xC0000135"})));
    EXPECT_EQ(got[2], hintText(&Lang::HintADBRemoved, narrow(adb.wstring()), lang));
    saveScreenIfAsked(L"adb-file-missing-0" + std::to_wstring(lang + 1) + L".bmp");
  }
}

// With TA_E2E_SCREENS naming a folder, the window with every hint of the manifest service in the
// log is saved there in each of the nine languages (hints-NN.bmp), for a person to look at.
TEST_F(FailureHints, ScreensOfTheHintsInEveryLanguage) {
  ASSERT_NO_FATAL_FAILURE(startConnected());
  for (const char* mode : {"404", "403", "407", "503", "html"}) {
    simSet(std::string("manifest=") + mode);
    clickAndWait(kInstallId, 60s);
  }
  for (size_t lang = 0; lang < kLangCount; ++lang) {
    selectLanguage(static_cast<int>(lang));
    EXPECT_EQ(log().back().text, hintText(&Lang::HintSignInPage, simHost(), lang));
    saveScreenIfAsked(L"hints-0" + std::to_wstring(lang + 1) + L".bmp");
  }
}

}  // namespace
}  // namespace ta::e2e
