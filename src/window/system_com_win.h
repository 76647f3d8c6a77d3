// Windows only. COM on the UI thread, loaded at its first use so that the start does not pay for
// ole32 and oleaut32: the taskbar button, the live-region property and the UI Automation
// notification are the program's only COM objects, and each is first needed after start.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <string>

namespace ta::com {

// CoCreateInstance of an in-process server on the UI thread (a single-threaded apartment entered
// on the first call). False when COM or the class is not there.
bool create(const CLSID& cls, const IID& iid, void** object);

// A BSTR of `text` (oleaut32's SysAllocString), freed by the caller with freeString; nullptr
// when oleaut32 is not there.
wchar_t* newString(const std::wstring& text);
void freeString(wchar_t* s);

// A function of a system DLL loaded from System32 only, or nullptr.
FARPROC systemFunction(const wchar_t* dll, const char* name);

}  // namespace ta::com
