/*
 * Speaks to a screen reader by two routes. Where uiautomationcore.dll has the calls, text goes out
 * as a notification raised on the window's host provider. If they are absent or the attempt fails,
 * the text is written into the fallback control, which is then announced as a live region. That
 * second route marks the control before raising its event.
 */
#include "window/screen_reader_win.h"

#include <oleacc.h>

#include "window/system_com_win.h"

namespace ta {
namespace {

// Values of UI Automation (UIAutomationCore.h, UIAutomationClient.h), written out: the headers
// of the cross compiler lack the notification call.
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr GUID kAccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr int kLivePolite = 1;
constexpr int kNotificationKindActionCompleted = 2;
constexpr int kNotificationProcessingAll = 2;

using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IUnknown**);
using RaiseNotification = HRESULT(WINAPI*)(IUnknown*, int, int, wchar_t*, wchar_t*);

struct Uia {
  HostProviderFromHwnd hostProvider = nullptr;
  RaiseNotification raise = nullptr;
};

const Uia& uia() {
  static const Uia found = [] {
    Uia u;
    u.raise = reinterpret_cast<RaiseNotification>(reinterpret_cast<void*>(
        com::systemFunction(L"uiautomationcore.dll", "UiaRaiseNotificationEvent")));
    u.hostProvider = reinterpret_cast<HostProviderFromHwnd>(reinterpret_cast<void*>(
        com::systemFunction(L"uiautomationcore.dll", "UiaHostProviderFromHwnd")));
    // The raise call needs a provider to act on, so it is useless alone. Clearing it here lets
    // notify test one pointer for both.
    if (!u.hostProvider) u.raise = nullptr;
    return u;
  }();
  return found;
}

}  // namespace

// Slots fill from the front and are not cleared, so the first empty one means the control is new:
// with A in slot 0, B passes it and takes slot 1. Once both are taken, a further control gets the
// event but no property.
void ScreenReader::markLive(HWND control) {
  for (HWND& m : marked_) {
    if (m == control) return;
    if (m) continue;
    // Recorded before COM is tried, so a failure is not repeated at every later change.
    m = control;
    IAccPropServices* props = nullptr;
    if (!com::create(kAccPropServicesClass, kAccPropServicesInterface,
                     reinterpret_cast<void**>(&props)))
      return;
    VARIANT live{};
    live.vt = VT_I4;
    live.lVal = kLivePolite;
    // Wine answers E_NOTIMPL; Windows keeps the property for the control's life.
    props->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                       kLiveSettingProperty, live);
    props->Release();
    return;
  }
}

void ScreenReader::liveRegionChanged(HWND control) {
  markLive(control);
  NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
}

void ScreenReader::notify(HWND window, HWND fallback, const std::wstring& text) {
  const Uia& u = uia();
  IUnknown* provider = nullptr;
  if (u.raise && SUCCEEDED(u.hostProvider(window, &provider)) && provider) {
    wchar_t* said = com::newString(text);
    wchar_t* activity = com::newString(L"TirvaActivator.Log");
    const HRESULT hr = u.raise(provider, kNotificationKindActionCompleted,
                               kNotificationProcessingAll, said, activity);
    // Both strings are freed whether or not the call succeeded; either may be null.
    com::freeString(said);
    com::freeString(activity);
    provider->Release();
    if (SUCCEEDED(hr)) return;
  }
  SetWindowTextW(fallback, text.c_str());
  liveRegionChanged(fallback);
}

}  // namespace ta
