// Shows the real main window in a given language with a typical session's content (a connected
// unit, a run of steps in the log), for looking at the layout and the fonts in every language.
// Usage: ta_window_preview.exe [language index] [hints | texts N,N,...]
// With "hints" the log shows the hints of the system failures that the simulation cannot bring
// about under Wine (the certificate's reasons, a full disk, adb's set-up), one after another.
// With "texts" it shows the language record's texts of the given field numbers (their order in
// lang.h, from 0), each with sample inserts, for looking at a translation in the window.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "device/device_state.h"
#include "device/format_id.h"
#include "model/hint.h"
#include "model/lang.h"
#include "model/system_hints.h"
#include "model/text_format.h"
#include "model/ui.h"
#include "window/main_window_win.h"

int main(int argc, char** argv) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  const int lang = argc > 1 ? std::atoi(argv[1]) : 0;
  const bool hints = argc > 2 && std::string(argv[2]) == "hints";
  const bool texts = argc > 3 && std::string(argv[2]) == "texts";
  const HWND window = ta::createMainWindow(
      GetModuleHandleW(nullptr), {},
      {.deviceSerial = ta::deviceSerial, .taskbarButton = {}, .hearFromLowerIntegrity = {}});
  if (!window) return 1;

  using ta::Lang;
  if (hints) {
    using ta::Error;
    using ta::Fault;
    const std::string host = "manifest.tirva.example";
    ta::logHint(
        ta::systemFailureHint(Error{"secure connection failed", Fault::SecureFailure, 0x20, host}));
    ta::logHint(
        ta::systemFailureHint(Error{"secure connection failed", Fault::SecureFailure, 0x8, host}));
    ta::logHint(
        ta::systemFailureHint(Error{"secure connection failed", Fault::SecureFailure, 0x4, host}));
    ta::logHint(ta::adbSetUpHint(Error{"HTTP 404", Fault::HttpStatus, 404, "dl.google.com"}));
    ta::logHint(ta::adbSetUpHint(
        Error{"server name not resolved", Fault::Network, 12007, "dl.google.com"}));
    ta::logHint(ta::systemFailureHint(Error{"cannot write", Fault::FileNotWritten, 112,
                                            "C:\\Users\\Ана\\AppData\\Local\\Temp\\act_x.apk"}));
  } else if (texts) {
    for (const char* at = argv[3]; *at;) {
      char* end = nullptr;
      const size_t field = std::strtoul(at, &end, 10);
      if (end == at || field >= ta::kLangTexts.size()) break;
      ta::logL([field](const Lang& l) {
        return ta::formatText(l.*ta::kLangTexts[field], {"C:", "WiFi service", "3", "12", "34"});
      });
      at = *end == ',' ? end + 1 : end;
    }
  } else {
    ta::logL([](const Lang& l) { return std::string(l.Hint1); });
    ta::logL([](const Lang& l) { return std::string(l.Hint2); });
    ta::logL([](const Lang& l) { return std::string(l.ScanADB); });
    ta::logL([](const Lang& l) { return std::string(l.DevFound) + "R7N6A0042"; });
    ta::logMsg("Android ID: " + ta::formatID("9f3c21ab77e04d15"));
    ta::logL([](const Lang& l) { return ta::formatText(l.StepDownload, {1, 3, "WiFi service"}); });
    ta::logL([](const Lang& l) {
      return ta::formatText(l.StepProgress, {1, 3, "WiFi service", 12, 34});
    });
    ta::logL([](const Lang& l) { return ta::formatText(l.StepInstall, {1, 3, "WiFi service"}); });
    ta::logL([](const Lang& l) { return ta::formatText(l.StepDone, {1, 3}); });
    ta::logL([](const Lang& l) {
      return ta::formatText(l.StepErr, {2, 3, "Download error: HTTP 404"});
    });
    ta::logL([](const Lang& l) { return std::string(l.NoDevFound); });
  }
  ta::setDeviceSerial("R7N6A0042");
  ta::setStatus(ta::kStatusConnected, std::string(ta::langs[0].Connected) + "R7N6A0042");
  ta::setButtons(true, true, true);
  ta::ui::post([] {
    ta::ui::view()->setAndroidIDField(ta::formatID("9f3c21ab77e04d15"));
    ta::ui::view()->setProgressRange(3);
    ta::ui::view()->setProgressPos(2);
  });
  ta::runPostedWork();

  // Picks the language as the user would.
  HWND box = GetDlgItem(window, ta::kLangBoxId);
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(lang), 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ta::kLangBoxId, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(box));
  ta::runMessageLoop(window);
  return 0;
}
