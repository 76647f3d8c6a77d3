// A stand-in for adb.exe in the tests of the program's process runner. It follows a script of
// steps (see README.md) taken from its environment, which the test process sets and the double
// inherits; without a script it answers the adb commands of adb_answers.h.
#include <windows.h>
#include <winsock2.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "adb_answers.h"
#include "platform/text_win.h"

namespace {

using ta::narrow;
using ta::widen;

std::string env(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return narrow(value);
}

std::string readFile(const std::string& path) {
  HANDLE f = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string content;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) content.append(buf, n);
  CloseHandle(f);
  return content;
}

void writeFile(const std::string& path, const std::string& content) {
  HANDLE f = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
  CloseHandle(f);
}

// Raw writes: the bytes arrive exactly as given, with no text-mode line-end translation.
void put(DWORD stream, std::string_view bytes) {
  const HANDLE h = GetStdHandle(stream);
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) return;
    bytes.remove_prefix(n);
  }
}

// "\n", "\r", "\t" and "\\" in a step's text stand for line feed, carriage return, tab and "\".
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += s[i];
    }
  }
  return out;
}

// Writes `megabytes` MiB to each stream in alternating 64 KiB chunks, so a reader that drains
// one stream before the other blocks the double once the other pipe is full. Chunk i of
// standard output is filled with 'A' + i % 26, of standard error with 'a' + i % 26.
void flood(long megabytes) {
  constexpr size_t kChunk = 64 * 1024;
  for (long i = 0; i < megabytes * 16; ++i) {
    put(STD_OUTPUT_HANDLE, std::string(kChunk, static_cast<char>('A' + i % 26)));
    put(STD_ERROR_HANDLE, std::string(kChunk, static_cast<char>('a' + i % 26)));
  }
}

// Starts a copy of this program that only sleeps, and records its id. A daemon (adb's server)
// starts with no standard handles of its parent's; a careless helper keeps them (`holdPipes`).
void startGrandchild(const std::string& milliseconds, const std::string& pidFile, bool holdPipes) {
  wchar_t self[32768];
  const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring commandLine = L"\"" + std::wstring(self, n) + L"\"";
  SetEnvironmentVariableW(L"ADB_DOUBLE_SCRIPT", widen("sleep " + milliseconds).c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  if (holdPipes) {
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, holdPipes, CREATE_NO_WINDOW,
                      nullptr, nullptr, &si, &pi))
    return;
  writeFile(pidFile, std::to_string(pi.dwProcessId));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Listens on 127.0.0.1:`port`, as an adb server does on its port, until the double ends. False
// when the port cannot be taken.
bool listenOn(long port) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<u_short>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return s != INVALID_SOCKET && bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
         listen(s, 4) == 0;  // the socket stays open until the process ends
}

ta::adb_double::UnitAnswers unitFromEnvironment() {
  ta::adb_double::UnitAnswers unit;
  unit.devices = env(L"ADB_DOUBLE_DEVICES");
  if (std::string id = env(L"ADB_DOUBLE_ANDROID_ID"); !id.empty()) unit.androidID = id;
  return unit;
}

int run(const std::vector<std::string>& args) {
  std::string script = env(L"ADB_DOUBLE_SCRIPT");
  if (script.empty()) script = readFile(env(L"ADB_DOUBLE_SCRIPT_FILE"));
  if (script.empty()) script = "adb";

  int exitCode = 0;
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find('\n', pos);
    if (end == std::string::npos) end = script.size();
    std::string_view step(script.data() + pos, end - pos);
    pos = end + 1;
    if (!step.empty() && step.back() == '\r') step.remove_suffix(1);
    if (step.empty()) continue;
    const size_t space = step.find(' ');
    const std::string_view verb = step.substr(0, space);
    const std::string operand(space == std::string_view::npos ? "" : step.substr(space + 1));
    const long number = std::strtol(operand.c_str(), nullptr, 10);

    if (verb == "out") {
      put(STD_OUTPUT_HANDLE, unescape(operand));
    } else if (verb == "err") {
      put(STD_ERROR_HANDLE, unescape(operand));
    } else if (verb == "exit") {
      return static_cast<int>(number);
    } else if (verb == "sleep") {
      Sleep(static_cast<DWORD>(number));
    } else if (verb == "flood") {
      flood(number);
    } else if (verb == "args") {
      put(STD_OUTPUT_HANDLE, nlohmann::json(args).dump());
    } else if (verb == "listen") {
      if (!listenOn(number)) {
        put(STD_ERROR_HANDLE, "adb_double: cannot listen on port " + operand + "\n");
        return 97;
      }
    } else if (verb == "pid-file") {
      writeFile(operand, std::to_string(GetCurrentProcessId()));
    } else if (verb == "grandchild" || verb == "grandchild-holding") {
      const size_t gap = operand.find(' ');
      startGrandchild(operand.substr(0, gap),
                      gap == std::string::npos ? "" : operand.substr(gap + 1),
                      verb == "grandchild-holding");
    } else if (verb == "read-stdin") {
      std::string in;
      char buf[4096];
      DWORD n = 0;
      while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0)
        in.append(buf, n);
      put(STD_OUTPUT_HANDLE, "stdin=[" + in + "]");
    } else if (verb == "startup-info") {
      STARTUPINFOW si{};
      si.cb = sizeof si;
      GetStartupInfoW(&si);
      put(STD_OUTPUT_HANDLE, "show-window=" + std::to_string(si.dwFlags & STARTF_USESHOWWINDOW) +
                                 " show=" + std::to_string(si.wShowWindow));
    } else if (verb == "adb") {
      const ta::adb_double::Answer a = ta::adb_double::answerAsADB(unitFromEnvironment(), args);
      put(STD_OUTPUT_HANDLE, a.out);
      put(STD_ERROR_HANDLE, a.err);
      exitCode = a.exitCode;
    } else {
      put(STD_ERROR_HANDLE, "adb_double: unknown step: " + std::string(step) + "\n");
      return 99;
    }
  }
  return exitCode;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  try {
    return run(args);
  } catch (const std::exception& e) {  // nlohmann::json on text that is not UTF-8
    put(STD_ERROR_HANDLE, std::string("adb_double: ") + e.what() + "\n");
    return 98;
  }
}
