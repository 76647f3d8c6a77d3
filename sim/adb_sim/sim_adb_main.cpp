// "adb.exe" of the simulation: answers adb's command lines for one simulated head unit.
// Configuration and state sit beside the program (see sim_unit.h).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/utf8_path.h"
#include "sim_unit.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

bool readFile(const std::string& path, std::string& content) {
  std::ifstream in(ta::pathFromUTF8(path), std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// A file that cannot be opened reads as empty text, which parseConfig and parseState turn into
// their defaults, so a first run needs neither file.
std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::filesystem::path programFolder() {
#ifdef _WIN32
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return std::filesystem::path(std::wstring(buf, n)).parent_path();
#else
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
#endif
}

// Each call is a process of its own, so the state is loaded before the command and saved after it;
// that is how one call sees the effects of the last.
int run(const std::vector<std::string>& args) {
  const std::filesystem::path dir = programFolder();
  // Every command line as it arrived, for tests to see what the program passed.
  std::ofstream(dir / "sim_unit_calls.jsonl", std::ios::binary | std::ios::app)
      << nlohmann::json(args).dump() << "\n";
  const ta::sim::UnitConfig config = ta::sim::parseConfig(readText(dir / "sim_unit.conf"));
  ta::sim::UnitState state = ta::sim::parseState(readText(dir / "sim_unit_state.json"));

  const ta::sim::Answer answer = ta::sim::runCommand(config, state, args, readFile);
  // A hanging command prints nothing and leaves the saved state as it was; the exit code matters
  // only if nobody ends the process within the hour.
  if (answer.hang) {
    std::this_thread::sleep_for(std::chrono::hours(1));
    return 1;
  }
  {
    // Written under another name and renamed over the old state, so the state file is not seen
    // half written. The stream is a temporary, closed at the end of its statement and so before
    // the rename.
    const std::filesystem::path tmp = dir / "sim_unit_state.json.tmp";
    std::ofstream(tmp, std::ios::binary) << ta::sim::stateToJSON(state);
    std::error_code ec;
    std::filesystem::rename(tmp, dir / "sim_unit_state.json", ec);
  }
  // Written by length, because an answer may hold a zero byte from fail_text.
  std::fwrite(answer.out.data(), 1, answer.out.size(), stdout);
  std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
  return answer.exitCode;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // The answers carry their own line ends; text mode would turn "\r\n" into "\r\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    // With a length of -1 the count includes the terminating zero: "-s" gives n = 3 and a string
    // of 2, and the second call's zero lands on the string's own terminator.
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
    args.push_back(std::move(s));
  }
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
