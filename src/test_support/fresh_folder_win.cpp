/*
 * Makes and clears scratch folders for tests, lists, writes and reads files, and redirects the
 * process's temporary directory. FreshFolder builds on whatever directory GetTempPathW reports, so
 * one made while a TempDirOverride lives lands inside the override's folder. The environment
 * belongs to the whole process, so nested overrides must end in reverse order for the first values
 * to come back.
 */
#include "test_support/fresh_folder_win.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/text_win.h"

namespace ta::test {
namespace {

void removeTree(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = folder + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(full);
      } else {
        // DeleteFileW refuses a read-only file, so its attributes are reset first.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  // Windows removes only empty folders, so this follows the loop, and also FindClose, because an
  // open search handle keeps the folder in use.
  RemoveDirectoryW(folder.c_str());
}

std::optional<std::wstring> getEnv(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  // The first call counts the closing NUL, the second does not: "abc" gives n = 4, then a resize
  // to 3.
  std::wstring v(n, L'\0');
  v.resize(GetEnvironmentVariableW(name, v.data(), n));
  return v;
}

}  // namespace

FreshFolder::FreshFolder() {
  static std::atomic<int> counter{0};
  wchar_t tmp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, tmp);
  for (;;) {
    const std::wstring candidate = std::wstring(tmp) + L"ta_test_" +
                                   std::to_wstring(GetCurrentProcessId()) + L"_" +
                                   std::to_wstring(counter++);
    // Creation fails when the name exists, so a folder left by an earlier process with the same id
    // is passed over, not reused.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = narrow(candidate);
      return;
    }
  }
}

FreshFolder::~FreshFolder() { removeTree(widen(path_)); }

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((widen(folder) + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = fd.cFileName;
    if (name != L"." && name != L"..") out.push_back(narrow(name));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

bool writeWholeFile(const std::string& path, const std::string& data) {
  std::ofstream f(std::filesystem::path(widen(path)), std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream f(std::filesystem::path(widen(path)), std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TempDirOverride::TempDirOverride(const std::string& folder)
    : oldTmp_(getEnv(L"TMP")), oldTemp_(getEnv(L"TEMP")) {
  SetEnvironmentVariableW(L"TMP", widen(folder).c_str());
  SetEnvironmentVariableW(L"TEMP", widen(folder).c_str());
}

TempDirOverride::~TempDirOverride() {
  // A null value deletes the variable, so one that was unset before is unset again, not left
  // empty.
  SetEnvironmentVariableW(L"TMP", oldTmp_ ? oldTmp_->c_str() : nullptr);
  SetEnvironmentVariableW(L"TEMP", oldTemp_ ? oldTemp_->c_str() : nullptr);
}

}  // namespace ta::test
