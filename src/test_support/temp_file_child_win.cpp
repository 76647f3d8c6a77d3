// Test helper of files_win_test: in the folder it is given, makes a temporary file it keeps, one
// it puts in place as "placed.bin" and one it is still writing, then writes "ready" and ends as
// told: "exit" by ExitProcess with the last file still open, "wait" when ended from outside.
#include <windows.h>

#include "platform/files_win.h"
#include "platform/text_win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::string folder = ta::narrow(argv[1]);
  const std::wstring how = argv[2];

  auto kept = ta::TempFile::create(folder, "kept_*.tmp");
  if (!kept || kept.value().write("kept", 4) || !kept.value().keep()) return 3;
  auto placed = ta::TempFile::create(folder, "placed_*.part");
  if (!placed || placed.value().write("placed", 6) ||
      placed.value().keepAs(ta::joinPath(folder, "placed.bin")))
    return 4;
  auto held = ta::TempFile::create(folder, "held_*.tmp");
  if (!held || held.value().write("being written", 13)) return 5;

  const ta::UniqueFile ready(CreateFileW(ta::widen(ta::joinPath(folder, "ready")).c_str(),
                                         GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  if (!ready) return 6;
  if (how == L"exit") ExitProcess(0);
  Sleep(INFINITE);
  return 0;
}
