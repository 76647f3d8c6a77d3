// Windows only. What the tests that start adb_double share: where the double is, a fresh
// temporary folder per test, and environment settings that the double inherits.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/text_win.h"

namespace ta::test {

// The folder of the running test program; the build puts adb_double.exe beside it.
inline std::filesystem::path testProgramFolder() {
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return std::filesystem::path(std::wstring(buf, n)).parent_path();
}

inline std::string doublePath() {
  return narrow((testProgramFolder() / L"adb_double.exe").wstring());
}

// A new empty folder under the user's temporary directory, removed with all it holds.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& name = L"proc") {
    static long counter = 0;
    wchar_t tmp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, tmp);
    path_ = std::filesystem::path(tmp) /
            (L"ta_" + name + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(InterlockedIncrement(&counter)) + L"_" +
             std::to_wstring(GetTickCount64()));
    std::error_code ec;  // a folder that cannot be made fails the test at its first use
    std::filesystem::create_directories(path_, ec);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable of this process (children inherit it) and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t buf[32768];
    const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    had_ = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    old_.assign(buf, n);
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

// The double's script for the scope of one test (UTF-8 steps, one per line).
class ScopedScript : public ScopedEnv {
 public:
  explicit ScopedScript(const std::string& steps) : ScopedEnv(L"ADB_DOUBLE_SCRIPT", widen(steps)) {}
};

// A whole text file as bytes, empty when it cannot be read (yet).
inline std::string readText(const std::filesystem::path& p) {
  std::string content;
  if (FILE* f = _wfopen(p.c_str(), L"rb")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) content.append(buf, n);
    fclose(f);
  }
  return content;
}

// Waits up to `ms` for a file to hold text (the double writes its process id files this way).
inline std::string waitForText(const std::filesystem::path& p, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (std::string t = readText(p); !t.empty()) return t;
    Sleep(20);
  }
  return {};
}

}  // namespace ta::test
