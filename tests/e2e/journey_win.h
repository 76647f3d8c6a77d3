// Windows only. One end-to-end journey: TirvaActivatorSim.exe in a temporary directory of its
// own, the simulated head unit behind the adb.exe in its private folder, and the simulated
// services on 127.0.0.1. The journey drives the window from outside as a user would (button
// clicks, the language box) and reads back what the user sees and what the unit ended up with.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/lang.h"
#include "platform/result.h"
#include "platform/text_win.h"
#include "platform/version.h"
#include "test_support/automation_win.h"

namespace ta::e2e {

// Set by main() from the command line: the program under test and the simulated adb.
struct Setup {
  std::wstring program;
  std::filesystem::path simADB;
  std::filesystem::path baseTemp;  // the test process's own temporary directory
};
extern Setup gSetup;

// The body of a GET answered with status 200, or the error (a 30 s limit without data).
Result<std::string> httpGetURL(const std::string& url);
// "http://127.0.0.1:PORT" of the simulated services.
std::string simBase();

// A request to the control port of the real-adb bench (sim/adb_bench.py, the port after
// TA_ADB_RELAY_PORT); its JSON answer. A failure fails the test.
nlohmann::json adbBench(const std::string& pathAndQuery);

// Fills gSetup from the two paths given on the command line.
void setUpFromCommandLine(const std::string& program, const std::string& simADB);

struct LogLine {
  std::wstring ts, text;
};

// What the simulated unit holds, read from its state file.
struct UnitState {
  std::vector<std::string> packages;
  nlohmann::json settings = nlohmann::json::object();
};

class Journey : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The per-test temporary directory (its name holds a space and a non-ASCII letter) and the
  // program's private folder inside it.
  const std::filesystem::path& temp() const { return temp_; }
  std::filesystem::path privateFolder() const { return temp_ / TA_PRIVATE_FOLDER_NAME; }

  // Moves the temporary directory (and its private folder) to `relative` inside the test's own
  // folder, e.g. a user folder with letters outside ASCII. Before startProgram().
  void nestTemp(const std::filesystem::path& relative);
  // Reaches the temporary directory by `otherName`, another name for the same folder (a subst
  // drive), from here on: the program's TMP and TEMP, and temp(). Before startProgram().
  void reachTempBy(const std::filesystem::path& otherName) { temp_ = otherName; }

  // The simulated unit: its configuration beside adb, and adb itself (a copy of sim_adb.exe,
  // with two placeholder libraries beside it).
  void writeUnitConfig(const std::string& text);
  void placeSimulatedADB();
  UnitState unitState();
  // Every command line the simulated adb received, in order, its arguments in UTF-8.
  std::vector<std::vector<std::string>> adbCalls();

  // Switches the simulated services, e.g. "manifest=404"; every switch is back to ok after
  // each test.
  void simSet(const std::string& query);
  std::string simRequests();

  // Starts the program with TMP and TEMP on temp() and waits for its window and the two hints.
  void startProgram();

  // Clicks an enabled button (BM_CLICK, as a mouse click does) and waits until the work it
  // started has ended: the log has grown and Connect is enabled again.
  void clickAndWait(int controlID, std::chrono::seconds limit);
  // Connect against a ready unit (the simulated "R58N12ABCDE"): the first steps of a flow.
  void connectReadyUnit();
  // The two halves: the click, and the wait for the end of the work that began with a log of
  // `logLinesBefore` lines.
  void click(int controlID);
  void waitForEnd(size_t logLinesBefore, int controlID, std::chrono::seconds limit);
  void selectLanguage(int index);
  // Closes the window as the user does (WM_CLOSE) and waits for the program to end.
  void closeWindow();

  // Reading back.
  HWND window() const { return top_; }
  HWND control(int controlID);
  std::wstring textOf(int controlID);
  bool isEnabled(int controlID);
  std::vector<LogLine> log();
  // The log's length in characters, and its lines after the first `chars` characters (a length
  // read earlier): cheaper than log() once the log holds thousands of lines.
  size_t logLength();
  std::vector<LogLine> logAfter(size_t chars);
  int progressPos();
  int progressUpper();
  // The status dot's colour on the screen. The screen follows the window's painting with a
  // short delay, so the reading is repeated for up to 2 s until it shows `awaited`.
  COLORREF statusDotColour(COLORREF awaited);
  std::vector<std::filesystem::path> filesMatching(const std::wstring& prefix,
                                                   const std::wstring& suffix);
  // The same in another folder (the private folder).
  std::vector<std::filesystem::path> filesMatchingIn(const std::filesystem::path& folder,
                                                     const std::wstring& prefix,
                                                     const std::wstring& suffix);
  std::vector<DWORD> adbProcessesFromTemp();  // running adb.exe processes started from temp()
  // Where TA_E2E_SCREENS names a folder, saves the window there as `name` (a BMP file) for a
  // person to look at; otherwise does nothing.
  void saveScreenIfAsked(const std::wstring& name);

 private:
  std::filesystem::path root_;  // the test's own folder, removed after the test
  std::filesystem::path temp_;  // root_ or a folder inside it
  std::optional<uitest::RunningProgram> program_;
  HWND top_ = nullptr;
};

using Lines = std::vector<std::wstring>;

// The log's texts without the download progress lines, whose number depends on timing.
Lines withoutProgressLines(const std::vector<LogLine>& lines);
// The log's texts from line `from` on, without progress lines.
Lines linesFrom(const std::vector<LogLine>& log, size_t from);

// `text` matches `pattern`, in which "*" stands for any run of characters.
bool globMatch(const std::wstring& pattern, const std::wstring& text);

// A text of the program's language record as the window shows it: `field` in the language at
// `lang` in the language box (English first).
inline std::wstring langText(LangText field, size_t lang = 0) { return widen(langs[lang].*field); }
inline constexpr int kRussian = 8;  // Русский

// What the simulated units answer and the window shows of them.
inline const std::wstring kShownID = L"0123-4567-89ab-cdef";
inline const std::wstring kNoDevFound =
    L"Device not found. Check the cable and enable USB debugging in the head unit.";

// The window's client area as the screen shows it, as a 24-bit bottom-up BMP file. The frame and
// title bar are left out: on a virtual display without a window manager nobody draws them.
bool saveWindowImage(HWND top, const std::filesystem::path& file);

// Lines for a failure message, one per line.
std::string show(const Lines& lines);

// The simulated unit's default manifest: what an Install and a Remove log in English, and the
// packages an Install leaves on the unit.
extern const Lines kSimInstallLines;
extern const Lines kSimRemoveLines;
extern const std::vector<std::string> kSimPackages;

}  // namespace ta::e2e
