#include "platform/single_instance_win.h"

#include <windows.h>

#include <string>

namespace ta {

bool claimFirstInstance(const wchar_t* name) {
  const std::wstring sessionName = std::wstring(L"Local\\") + name;
  // Never closed: the claim lasts as long as the process. Not inherited by children (adb's
  // server outlives the program and must not hold it).
  const HANDLE claim = CreateMutexW(nullptr, FALSE, sessionName.c_str());
  if (claim && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(claim);
    return false;
  }
  // No object (another user's claim under this name, which we may not open, or no resources):
  // nothing says another copy of ours runs.
  return true;
}

}  // namespace ta
