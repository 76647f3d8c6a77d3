// Test helper of process_win_test: a program that starts adb_double (beside it, with the script
// it inherits) through runChild and ends itself, as told:
//   before-run PATH  at the moment the child is in its group and not yet running; it writes the
//                    child's process id to PATH first
//   after-run        once runChild has returned
// Either way it ends with ExitProcess, as the program does when its window is closed.
#include <windows.h>

#include <string>

#include "platform/process_win.h"
#include "platform/text_win.h"

namespace {

std::wstring pidPath;

void writeIdAndEnd(DWORD childId) {
  const std::string id = std::to_string(childId);
  HANDLE f = CreateFileW(pidPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(f, id.data(), static_cast<DWORD>(id.size()), &written, nullptr);
    CloseHandle(f);
  }
  ExitProcess(0);
}

std::string doubleBesideThisProgram() {
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  std::wstring path(buf, n);
  return ta::narrow(path.substr(0, path.find_last_of(L'\\') + 1) + L"adb_double.exe");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring how = argv[1];
  if (how == L"before-run") {
    if (argc != 3) return 2;
    pidPath = argv[2];
    ta::setBeforeChildRunsHook(writeIdAndEnd);
  } else if (how != L"after-run") {
    return 2;
  }
  const ta::ProcessAttributes hidden{CREATE_NO_WINDOW, STARTF_USESHOWWINDOW, SW_HIDE};
  const auto run = ta::runChild(doubleBesideThisProgram(), {}, std::chrono::seconds(20), hidden);
  ExitProcess(run.ok() && !run.value().timedOut ? 0 : 3);
}
