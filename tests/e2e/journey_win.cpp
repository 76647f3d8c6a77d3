/*
 * Runs the program under test as a separate process and checks it from outside, through window
 * messages, screen pixels, process lists, files and HTTP. The paths in gSetup must be filled
 * before the first test, as the fixture builds its folder from them. A test then places the
 * simulated adb and its configuration, calls startProgram(), clicks, and compares the log and the
 * unit's files with expected values. temp_ links the two sides: it reaches the program through TMP
 * and TEMP, and the helpers look for files and adb processes under the same path. TearDown() ends
 * the processes before it deletes the folder, since Windows does not delete a running executable.
 */
#include "journey_win.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/http_win.h"
#include "platform/text_win.h"
#include "test_support/pe_bytes.h"
#include "window/main_window_win.h"

namespace ta::e2e {
namespace {

using namespace std::chrono_literals;

// The port macro has to be a string literal, because the two pieces are joined at compile time.
constexpr const char* kSimBase = "http://127.0.0.1:" TA_SIM_PORT_TEXT;

// A file that cannot be opened reads as an empty string, which the JSON readers below treat as no
// data.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// The path is appended as it is, so it has to begin with a slash.
Result<std::string> httpGet(const std::string& pathAndQuery) {
  return httpGetURL(kSimBase + pathAndQuery);
}

// Ignores case, as Windows file names do. An empty head matches any string.
bool startsWith(const std::wstring& s, const std::wstring& head) {
  return s.size() >= head.size() && _wcsnicmp(s.c_str(), head.c_str(), head.size()) == 0;
}

// Each test gets a directory of its own; the name keeps a space and a non-ASCII letter in
// every path the program builds from it.
std::filesystem::path freshTempFolder() {
  // The counter separates the tests of one process, the process ID separates test processes
  // running side by side.
  static int counter = 0;
  const std::wstring name = L"ta e2e \u00DCml " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++counter);
  const std::filesystem::path p = gSetup.baseTemp / name;
  // Process IDs are reused, so an earlier run may have left a folder of this name; its files must
  // not leak into the new test.
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  std::filesystem::create_directories(p);
  return p;
}

// The colour the dot is drawn in, as it appears on the screen: the most frequent colour in the
// dot's rectangle other than the background (the most frequent of all).
COLORREF dotColourOnScreen(HWND dot) {
  RECT r;
  GetWindowRect(dot, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  // The negative height stores the top row first. At 32 bits a pixel the rows have no padding, so
  // the pixels can be read as one run of w * h values.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may queue drawing calls; the copy has to be finished before the pixels are read directly
  // from memory.
  GdiFlush();
  std::map<DWORD, int> counts;
  const auto* px = static_cast<const DWORD*>(bits);
  // The mask drops the unused top byte, which would otherwise split one colour into several
  // entries.
  for (int i = 0; bits && i < w * h; ++i) ++counts[px[i] & 0xFFFFFF];
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  std::vector<std::pair<int, DWORD>> byCount;
  for (const auto& [colour, n] : counts) byCount.push_back({n, colour});
  // Sorting through reverse iterators puts the highest count first; equal counts are ordered by
  // the larger colour value.
  std::sort(byCount.rbegin(), byCount.rend());
  // A rectangle of one colour, or a bitmap that could not be created, has no second entry.
  if (byCount.size() < 2) return CLR_INVALID;
  const DWORD bgr = byCount[1].second;  // the DIB holds blue in the lowest byte
  // COLORREF keeps red in the lowest byte, so the ends swap: the pixel 0xFF8000 (red FF, green 80,
  // blue 00) becomes 0x0080FF.
  return RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
}

}  // namespace

// Filled once by setUpFromCommandLine() and read by every test after that.
Setup gSetup;

// Collects the body in blocks until a read returns 0 bytes. An error on the way discards what has
// arrived, so a caller never sees a partial body as a success.
Result<std::string> httpGetURL(const std::string& url) {
  auto get = HttpGet::open(url, HttpLimits{30s, 60s});
  if (!get) return get.error();
  // Other success codes, such as 204, count as errors too.
  if (get.value()->status() != 200) return Error{"HTTP " + std::to_string(get.value()->status())};
  std::string body;
  char buf[65536];
  for (;;) {
    Result<size_t> n = get.value()->read(buf, sizeof buf);
    if (!n) return n.error();
    if (n.value() == 0) return body;
    body.append(buf, n.value());
  }
}

std::string simBase() { return kSimBase; }

// The bench listens one port above the relay: with 6000 in the variable the request goes to 6001.
// An answer that is not JSON comes back as a discarded value instead of an exception.
nlohmann::json adbBench(const std::string& pathAndQuery) {
  wchar_t port[16];
  const DWORD n = GetEnvironmentVariableW(L"TA_ADB_RELAY_PORT", port, 16);
  // The call returns 0 for an unset variable and the needed size for one that does not fit, so
  // just 1 to 15 is a usable length.
  const long relay = n > 0 && n < 16 ? std::wcstol(port, nullptr, 10) : 0;
  const Result<std::string> r =
      httpGetURL("http://127.0.0.1:" + std::to_string(relay + 1) + pathAndQuery);
  EXPECT_TRUE(r) << "adb bench " << pathAndQuery << ": " << r.error().text;
  return r ? nlohmann::json::parse(r.value(), nullptr, false) : nlohmann::json();
}

// Has to run before any test starts: startProgram() later points TMP and TEMP of this very process
// at a test's folder, and the base must not be taken from there.
void setUpFromCommandLine(const std::string& program, const std::string& simADB) {
  gSetup.program = uitest::windowsPath(program);
  gSetup.simADB = uitest::windowsPath(simADB);
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // Drops the trailing backslash Windows reports: "C:\T\" has n = 5 and is stored as the four
  // characters "C:\T".
  gSetup.baseTemp = std::wstring(temp, n > 0 && temp[n - 1] == L'\\' ? n - 1 : n);
}

void Journey::SetUp() {
  root_ = temp_ = freshTempFolder();
  // The helpers that write into this folder open files without creating directories.
  std::filesystem::create_directories(privateFolder());
  // The services outlive a test process, so switches from a run that was cut short are reset here
  // as well as in TearDown().
  simSet("manifest=ok&component=ok&tools=ok");
}

void Journey::TearDown() {
  program_.reset();  // ends the program
  // adb processes the program left behind (a test that failed mid-way) end with the test.
  for (DWORD pid : adbProcessesFromTemp()) {
    if (UniqueHandle h{OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)}) {
      TerminateProcess(h.get(), 1);
      // TerminateProcess returns before the process is gone, and its adb.exe cannot be deleted
      // until then.
      WaitForSingleObject(h.get(), 5000);
    }
  }
  // startProgram() changed these for the whole test process; they must not keep naming a folder
  // that is about to disappear.
  SetEnvironmentVariableW(L"TMP", gSetup.baseTemp.wstring().c_str());
  SetEnvironmentVariableW(L"TEMP", gSetup.baseTemp.wstring().c_str());
  simSet("manifest=ok&component=ok&tools=ok");
  std::error_code ec;
  // Removes root_, not temp_, which may be a nested folder or another name for it.
  std::filesystem::remove_all(root_, ec);
  EXPECT_FALSE(ec) << "cannot remove " << narrow(root_.wstring()) << ": " << ec.message();
}

// Call it before writeUnitConfig() and placeSimulatedADB(), as files already written stay in the
// former private folder. An absolute path would replace root_ instead of extending it, and
// TearDown() would then miss it.
void Journey::nestTemp(const std::filesystem::path& relative) {
  temp_ = root_ / relative;
  std::filesystem::create_directories(privateFolder());
}

void Journey::writeUnitConfig(const std::string& text) {
  std::ofstream(privateFolder() / L"sim_unit.conf", std::ios::binary) << text;
}

void Journey::placeSimulatedADB() {
  std::filesystem::copy_file(gSetup.simADB, privateFolder() / L"adb.exe",
                             std::filesystem::copy_options::overwrite_existing);
  // The program uses a set only with both libraries beside adb, each a Windows image (the
  // simulated adb loads none).
  for (const wchar_t* dll : {L"AdbWinApi.dll", L"AdbWinUsbApi.dll"})
    std::ofstream(privateFolder() / dll, std::ios::binary) << test::peImageBytes();
}

// A missing or unparsable file gives the same empty state as a unit that holds nothing; entries of
// an unexpected type are skipped.
UnitState Journey::unitState() {
  UnitState s;
  const nlohmann::json j =
      nlohmann::json::parse(readAll(privateFolder() / L"sim_unit_state.json"), nullptr, false);
  if (!j.is_object()) return s;
  if (j.contains("packages") && j["packages"].is_array())
    for (const auto& p : j["packages"])
      if (p.is_string()) s.packages.push_back(p.get<std::string>());
  if (j.contains("settings") && j["settings"].is_object()) s.settings = j["settings"];
  return s;
}

// The file holds one JSON array per line. A line that does not parse, such as one still being
// written, is skipped.
std::vector<std::vector<std::string>> Journey::adbCalls() {
  std::vector<std::vector<std::string>> calls;
  std::istringstream lines(readAll(privateFolder() / L"sim_unit_calls.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_array()) calls.push_back(j.get<std::vector<std::string>>());
  }
  return calls;
}

// The assertion leaves just this function. A caller that must stop on failure has to wrap the call
// in ASSERT_NO_FATAL_FAILURE.
void Journey::simSet(const std::string& query) {
  const Result<std::string> r = httpGet("/_sim/set?" + query);
  ASSERT_TRUE(r) << "simulated services: " << r.error().text;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value.
std::string Journey::simRequests() {
  const Result<std::string> r = httpGet("/_sim/requests");
  EXPECT_TRUE(r) << "simulated services: " << r.error().text;
  return r ? r.value() : std::string();
}

void Journey::startProgram() {
  // The child inherits these: its temporary directory and so its private folder are ours.
  const std::wstring t = temp_.wstring();
  SetEnvironmentVariableW(L"TMP", t.c_str());
  SetEnvironmentVariableW(L"TEMP", t.c_str());
  program_.emplace(gSetup.program);
  ASSERT_TRUE(program_->started()) << "cannot start " << narrow(gSetup.program);
  top_ = program_->waitForWindow(10s);
  ASSERT_NE(top_, nullptr) << "no window";
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The window exists before its hints are logged, hence the wait. The check after it demands
  // exactly two lines, so that later line counts start from a known log.
  while (log().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(log().size(), 2u) << "no start-up hints";
}

// Looks the control up afresh on each call and needs the top_ that startProgram() sets. An unknown
// ID is recorded as a failure, but the test goes on with a null handle.
HWND Journey::control(int controlID) {
  for (HWND h : uitest::childrenOf(top_))
    if (GetDlgCtrlID(h) == controlID) return h;
  ADD_FAILURE() << "no control " << controlID;
  return nullptr;
}

std::wstring Journey::textOf(int controlID) { return uitest::textOf(control(controlID)); }

bool Journey::isEnabled(int controlID) { return IsWindowEnabled(control(controlID)) != 0; }

void Journey::click(int controlID) {
  const HWND button = control(controlID);
  // Without this check a disabled button would show up much later, as a timeout in waitForEnd().
  ASSERT_TRUE(IsWindowEnabled(button)) << "button " << controlID << " is disabled";
  DWORD_PTR ignored = 0;
  // Returns once the program has handled the click; the timeout keeps a hung program from blocking
  // the test.
  ASSERT_TRUE(SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored));
}

// controlID serves the failure message alone; the end is judged by the log and the Connect button.
void Journey::waitForEnd(size_t logLinesBefore, int controlID, std::chrono::seconds limit) {
  // The click's own posts disable the buttons before any line of its work reaches the log, and
  // the work re-enables them after its last line: a longer log with Connect enabled is the end.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (log().size() > logLinesBefore && isEnabled(kConnectId)) return;
    std::this_thread::sleep_for(20ms);
  }
  FAIL() << "the work of button " << controlID << " did not end within " << limit.count() << " s";
}

// The simulated adb and a configuration for a ready unit must already be in place.
void Journey::connectReadyUnit() {
  clickAndWait(kConnectId, std::chrono::seconds(15));
  ASSERT_EQ(textOf(kStatusTextId), L"Connected: R58N12ABCDE");
  ASSERT_TRUE(isEnabled(kInstallId));
}

void Journey::clickAndWait(int controlID, std::chrono::seconds limit) {
  // Counted before the click: lines logged by fast work would otherwise be part of the starting
  // count, and the wait could miss the growth.
  const size_t before = log().size();
  ASSERT_NO_FATAL_FAILURE(click(controlID));
  waitForEnd(before, controlID, limit);
}

void Journey::selectLanguage(int index) { uitest::selectItem(control(kLangBoxId), index); }

void Journey::closeWindow() {
  // Posted, not sent, so the call does not wait for the program's shutdown; waitForExit() does
  // that with a limit.
  ASSERT_TRUE(PostMessageW(top_, WM_CLOSE, 0, 0));
  // The program ends at once; the limit only guards against one that does not.
  ASSERT_TRUE(program_->waitForExit(60s)) << "the program did not end after its window closed";
}

namespace {

// The text's log lines; the text must be a sequence of whole lines.
std::vector<LogLine> parseLog(const std::wstring& text) {
  // "[12:34:56] Done!\r\n" gives the time "12:34:56" and the text "Done!".
  static const std::wregex line(L"\\[([0-2][0-9]:[0-5][0-9]:[0-5][0-9])\\] ([^\r\n]*)\r\n");
  std::vector<LogLine> out;
  size_t consumed = 0;
  for (auto it = std::wsregex_iterator(text.begin(), text.end(), line);
       it != std::wsregex_iterator(); ++it) {
    // The iterator searches, so it would jump over stray text. Each match must start where the
    // last one ended: with "x" before the first line, the match is at 1 while consumed is 0, and
    // the check below fails.
    if (static_cast<size_t>(it->position()) != consumed) break;
    out.push_back({(*it)[1].str(), (*it)[2].str()});
    consumed += static_cast<size_t>(it->length());
  }
  EXPECT_EQ(consumed, text.size()) << "not a sequence of log lines: " << narrow(text);
  return out;
}

}  // namespace

std::vector<LogLine> Journey::log() { return parseLog(uitest::textOf(control(kLogViewId))); }

// Take the length between whole lines, because logAfter() cuts there and parseLog() rejects text
// that starts inside a line.
size_t Journey::logLength() {
  DWORD_PTR n = 0;
  SendMessageTimeoutW(control(kLogViewId), WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &n);
  return n;
}

std::vector<LogLine> Journey::logAfter(size_t chars) {
  const std::wstring text = uitest::textOf(control(kLogViewId));
  // substr() throws when the start lies past the end, as it would if the log had become shorter;
  // the limit gives no lines instead.
  return parseLog(text.substr(std::min(chars, text.size())));
}

int Journey::progressPos() {
  return static_cast<int>(SendMessageW(control(kProgressId), PBM_GETPOS, 0, 0));
}

int Journey::progressUpper() {
  // FALSE asks for the upper limit. It comes back as the return value, so no pointer has to cross
  // into the other process.
  return static_cast<int>(SendMessageW(control(kProgressId), PBM_GETRANGE, FALSE, 0));
}

// Returns the last colour seen even when the time runs out, so the caller's comparison can show
// the wrong colour.
COLORREF Journey::statusDotColour(COLORREF awaited) {
  const HWND dot = control(kStatusDotId);
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  COLORREF seen = dotColourOnScreen(dot);
  while (seen != awaited && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    seen = dotColourOnScreen(dot);
  }
  return seen;
}

std::vector<std::filesystem::path> Journey::filesMatching(const std::wstring& prefix,
                                                          const std::wstring& suffix) {
  return filesMatchingIn(temp_, prefix, suffix);
}

// Ignores case and does not descend into subfolders, though their names are matched too. A folder
// that does not exist throws.
std::vector<std::filesystem::path> Journey::filesMatchingIn(const std::filesystem::path& folder,
                                                            const std::wstring& prefix,
                                                            const std::wstring& suffix) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::wstring name = e.path().filename().wstring();
    // The length test keeps prefix and suffix from sharing characters: "abcd" does not match "abc"
    // with "cd", as 4 is less than 5.
    if (startsWith(name, prefix) && name.size() >= prefix.size() + suffix.size() &&
        _wcsicmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0)
      out.push_back(e.path());
  }
  return out;
}

std::vector<DWORD> Journey::adbProcessesFromTemp() {
  std::vector<DWORD> out;
  UniqueHandle snap{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  // The snapshot call reports failure as INVALID_HANDLE_VALUE, not as null.
  if (!snap || snap.get() == INVALID_HANDLE_VALUE) {
    snap.release();
    return out;
  }
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless the size is set beforehand.
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e)) {
    if (_wcsicmp(e.szExeFile, L"adb.exe") != 0) continue;
    UniqueHandle h{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID)};
    // The process may have ended since the snapshot, or may not be open to this user.
    if (!h) continue;
    wchar_t path[MAX_PATH * 4];
    DWORD n = MAX_PATH * 4;
    DWORD code = 0;
    // The path test leaves out adb processes started elsewhere on the machine. The exit code
    // leaves out those that have ended but still exist because someone holds a handle to them.
    if (QueryFullProcessImageNameW(h.get(), 0, path, &n) && startsWith(path, temp_.wstring()) &&
        GetExitCodeProcess(h.get(), &code) && code == STILL_ACTIVE)
      out.push_back(e.th32ProcessID);
  }
  return out;
}

void Journey::saveScreenIfAsked(const std::wstring& name) {
  wchar_t screens[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"TA_E2E_SCREENS", screens, MAX_PATH);
  if (!*screens) return;
  Sleep(700);  // the screen follows the window's painting with a short delay
  // The folder has to exist already; otherwise the file cannot be opened and this fails.
  EXPECT_TRUE(saveWindowImage(top_, std::filesystem::path(screens) / name));
}

Lines withoutProgressLines(const std::vector<LogLine>& lines) {
  // The whole text has to match, so "Downloading 3/12 MB" is dropped while "12 MB free" stays.
  static const std::wregex progress(L".*[0-9]+(/[0-9]+)? MB");
  Lines out;
  for (const LogLine& l : lines)
    if (!std::regex_match(l.text, progress)) out.push_back(l.text);
  return out;
}

// `from` is usually a log size taken before a click; it must not exceed the size of `log`.
Lines linesFrom(const std::vector<LogLine>& log, size_t from) {
  return withoutProgressLines(
      std::vector<LogLine>(log.begin() + static_cast<long>(from), log.end()));
}

// Lets each star match nothing at first and widens the latest one by a character on each mismatch.
// With "a*c" and "abcc", the star takes in "b", "c" meets the first c, text remains, so the star
// widens to "bc" and the last c ends the match.
bool globMatch(const std::wstring& pattern, const std::wstring& text) {
  size_t p = 0, t = 0, star = std::wstring::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p, ++t;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Pattern left over here means the text ended too early: "ab" against "a" stops at p = 1 of 2.
  return p == pattern.size();
}

// Each line starts with a line break, so the list begins below the message it is appended to.
std::string show(const Lines& lines) {
  std::string s;
  for (const auto& l : lines) s += "\n  " + narrow(l);
  return s;
}

// Holds no download progress lines, so compare it with the result of linesFrom() or
// withoutProgressLines().
const Lines kSimInstallLines = {L"Step 1 of 3: Downloading WiFi enabler...",
                                L"Step 1 of 3: Installing WiFi enabler...",
                                L"Step 1 of 3 done",
                                L"Step 2 of 3: Downloading Hidden settings...",
                                L"Step 2 of 3: Installing Hidden settings...",
                                L"Step 2 of 3 done",
                                L"Step 3 of 3: Feature switch...",
                                L"Step 3 of 3 done",
                                L"Done!"};
// Removal runs through the three steps in the reverse order of the installation.
const Lines kSimRemoveLines = {L"Step 1 of 3: Feature switch...",
                               L"Step 1 of 3 done",
                               L"Step 2 of 3: Hidden settings...",
                               L"Step 2 of 3 done",
                               L"Step 3 of 3: WiFi enabler...",
                               L"Step 3 of 3 done",
                               L"Done!"};
// In alphabetical order, not in the order of installation; comparing vectors depends on it.
const std::vector<std::string> kSimPackages = {"com.tirva.hidden.settings",
                                               "com.tirva.wifi.enabler"};

bool saveWindowImage(HWND top, const std::filesystem::path& file) {
  RECT r;
  if (!GetClientRect(top, &r)) return false;
  // A RECT is passed as its two corner points, turning client coordinates into the screen
  // coordinates BitBlt needs.
  MapWindowPoints(top, nullptr, reinterpret_cast<POINT*>(&r), 2);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // A minimised window has an empty client area and nothing to save.
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  // A positive height stores the bottom row first, the usual order in a BMP file, so the bits can
  // be written out unchanged.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bmp && bits) {
    HGDIOBJ old = SelectObject(mem, bmp);
    ok = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
    GdiFlush();
    SelectObject(mem, old);
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) / 4) * 4;
    const DWORD imageSize = stride * static_cast<DWORD>(h);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;  // "BM"
    // The pixels follow the two headers directly, at 14 + 40 = 54, because a 24-bit image has no
    // palette.
    fh.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    fh.bfSize = fh.bfOffBits + imageSize;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&fh), sizeof fh);
    out.write(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
    out.write(static_cast<const char*>(bits), imageSize);
    // Reports success just when both the screen copy and the writes worked.
    ok = ok && static_cast<bool>(out);
  }
  if (bmp) DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace ta::e2e
