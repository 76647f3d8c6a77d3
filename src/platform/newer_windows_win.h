// Windows only. The calls of a Windows newer than Windows 7 SP1 that the program makes before it
// knows the system is new enough, found at run time in kernel32 (which every process has loaded).
// Imported the ordinary way, one missing would make the loader refuse the program with its own
// "entry point not found" dialog, before the program's version check could say which Windows it
// needs. tests/oldest_windows fails on a program that imports anything newer than Windows 7 SP1.
#pragma once

#include <windows.h>

namespace ta {

// The system time now: GetSystemTimePreciseAsFileTime (Windows 8 and later), else
// GetSystemTimeAsFileTime (to the last clock tick, 15.6 ms by default).
FILETIME systemTimeNow();

// Takes the program's folder and the current directory out of this process's DLL search, so
// that a DLL dropped beside the program is never loaded: SetDefaultDllDirectories with
// LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 8 and later; Windows 7 with update KB2533623). True when
// the system could. Where it cannot, only the current directory goes (SetDllDirectoryW(L"")); the
// program's folder stays first in the search, so until the version check ends the program there,
// every DLL it loads is loaded by loadSystemDll.
bool restrictDllSearchToSystem32();

// A DLL of System32, taken from there and nowhere else, and the DLLs it needs with it:
// LOAD_LIBRARY_SEARCH_SYSTEM32 where the system knows that flag; else by its full path with
// LOAD_WITH_ALTERED_SEARCH_PATH, whose search for the DLLs it needs starts in its own folder,
// System32, and does not look in the program's. nullptr when it cannot be loaded.
HMODULE loadSystemDll(const wchar_t* name);

}  // namespace ta
