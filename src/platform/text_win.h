// Windows only. UTF-8 inside the program, UTF-16 at the Win32 boundary; and readable error texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ta {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for a Win32 error code, without trailing line breaks; "error N" when the
// system has none. Some messages name the file the call was given ("Bad EXE format for %1."):
// their insert is filled with `subject`, and never shows as a placeholder (fillInserts).
std::string systemErrorText(DWORD code, std::string_view subject = {});

}  // namespace ta
