// Test helper: plays a virus scanner that opens a file just written. Opens the file it is given
// for reading, sharing read and write but not delete (so the file cannot be renamed, replaced or
// deleted meanwhile), signals the named event, holds the file for the given milliseconds (or
// until it is ended from outside when that is "forever") and ends.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  const HANDLE opened = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  if (!opened || !SetEvent(opened)) return 4;
  Sleep(std::wcscmp(argv[2], L"forever") == 0
            ? INFINITE
            : static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  CloseHandle(file);
  return 0;
}
