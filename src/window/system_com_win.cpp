/*
 * Reaches COM through functions looked up by name at run time, so a missing DLL or export becomes
 * a null pointer or false. Creating an object enters the apartment first; the string calls need no
 * apartment. Each looked-up pointer is kept in a static, so a failed lookup is kept too.
 */
#include "window/system_com_win.h"

#include "platform/newer_windows_win.h"

namespace ta::com {

FARPROC systemFunction(const wchar_t* dll, const char* name) {
  // A module that is already loaded is used as it is. Nothing here unloads one, which keeps the
  // cached pointers valid.
  HMODULE module = GetModuleHandleW(dll);
  if (!module) module = loadSystemDll(dll);
  return module ? GetProcAddress(module, name) : nullptr;
}

namespace {

template <class F>
F function(const wchar_t* dll, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(systemFunction(dll, name)));
}

bool apartment() {
  static const bool entered = [] {
    const auto init = function<HRESULT(WINAPI*)(void*, DWORD)>(L"ole32.dll", "CoInitializeEx");
    if (!init) return false;
    const HRESULT hr = init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // RPC_E_CHANGED_MODE means COM already runs on this thread in another mode, so objects can
    // still be created.
    return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
  }();
  return entered;
}

}  // namespace

bool create(const CLSID& cls, const IID& iid, void** object) {
  *object = nullptr;
  if (!apartment()) return false;
  static const auto createInstance =
      function<HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**)>(L"ole32.dll",
                                                                             "CoCreateInstance");
  return createInstance &&
         SUCCEEDED(createInstance(cls, nullptr, CLSCTX_INPROC_SERVER, iid, object));
}

wchar_t* newString(const std::wstring& text) {
  static const auto alloc =
      function<wchar_t*(WINAPI*)(const wchar_t*)>(L"oleaut32.dll", "SysAllocString");
  return alloc ? alloc(text.c_str()) : nullptr;
}

void freeString(wchar_t* s) {
  static const auto free = function<void(WINAPI*)(wchar_t*)>(L"oleaut32.dll", "SysFreeString");
  if (s && free) free(s);
}

}  // namespace ta::com
