#include "device/connect.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "adb/adb_failure.h"
#include "device/device_state.h"
#include "device/devices_list.h"
#include "device/format_id.h"
#include "device/not_found_causes.h"
#include "model/error_text.h"
#include "model/lang.h"
#include "model/status_colours.h"
#include "model/system_hints.h"
#include "model/text_format.h"
#include "model/ui.h"
#include "platform/background.h"
#include "platform/text.h"

namespace ta {
namespace {

constexpr std::chrono::seconds kConnectADBLimit{10};

// Status texts are composed once, in the language of this moment, and never re-rendered.
void showConnectionError() { setStatus(kStatusError, currentLang().ConnErr); }

bool acceptableAndroidID(std::string_view answer) {
  const std::string_view id = trimSpace(answer);
  return !id.empty() && toLowerASCII(id) != "null";
}

// A unit that is listed but not ready: what the user can do about it.
void logWaitingUnitHint(WaitingUnit waiting) {
  if (waiting == WaitingUnit::Unauthorized)
    logOutcome([](const Lang& l) { return std::string(l.DevUnauthorized); });
  if (waiting == WaitingUnit::Offline)
    logOutcome([](const Lang& l) { return std::string(l.DevOffline); });
}

// More than one unit is ready (a phone charging on the same computer, say): the first one is
// used, and a line names the others so the user can tell whether it was the head unit.
void logOtherReadyUnits(const std::vector<std::string>& ready) {
  if (ready.size() < 2) return;
  std::string others = ready[1];
  for (size_t i = 2; i < ready.size(); ++i) others += ", " + ready[i];
  logOutcome([others](const Lang& l) { return formatText(l.DevOthers, {others}); });
}

// Asks adb for its units. While none is ready and one is still on its way (a cold adb server
// lists a unit that is shaking hands or exchanging keys as "offline" or "authorizing" for a
// moment), asks again every kSettleInterval, for at most kSettleBound after the first answer.
Result<DevicesList> listUnits(const RunADB& runADB, const SettleClock& clock) {
  std::optional<std::chrono::steady_clock::time_point> giveUpAt;
  for (;;) {
    const Result<std::string> listed = runADB(kConnectADBLimit, {"devices"});
    if (!listed) return listed.error();
    DevicesList units = readDevicesList(listed.value());
    if (!giveUpAt) giveUpAt = clock.now() + kSettleBound;
    if (!units.settling || clock.now() + kSettleInterval > *giveUpAt) return units;
    clock.sleep(kSettleInterval);
  }
}

// adb lists nothing at all, or could not be asked: what Windows itself shows of the causes, on
// this task.
void logNotFoundCauses(const LookAtSystem& lookAtSystem, ADBAnswer answer) {
  if (!lookAtSystem) return;
  const SystemLook look =
      lookAtSystem(answer == ADBAnswer::Failed ? PortHolders::AnyProgram : PortHolders::AmongADBs);
  for (Render& line : notFoundCauseLines(look, answer)) logOutcome(std::move(line));
}

// Looks for a ready unit and reads its ID. Every way out is followed by the end step.
void identifyUnit(const RunADB& runADB, const SettleClock& clock,
                  const LookAtSystem& lookAtSystem) {
  const Result<DevicesList> listed = listUnits(runADB, clock);
  if (!listed) {
    showConnectionError();
    // adb's own words, or the program's in the language of this moment; then what to do.
    logOutcome([text = "ADB: " + localErrorText(listed.error(), currentLang())](const Lang&) {
      return text;
    });
    logHint(adbSetUpHint(listed.error()));
    // After a failed set-up, or an adb that could not start, adb asked nothing: no other adb is
    // why, and every line of the look ends "click Connect again", which cannot help until the
    // program starts again (the set-up's hint says so).
    if (adbWorked(listed.error())) logNotFoundCauses(lookAtSystem, ADBAnswer::Failed);
    return;
  }

  const DevicesList& units = listed.value();
  if (!units.readySerial()) {
    showConnectionError();
    logOutcome([](const Lang& l) { return std::string(l.NoDevFound); });
    logWaitingUnitHint(units.waiting);
    if (!units.anyListed) logNotFoundCauses(lookAtSystem, ADBAnswer::ListedNoUnit);
    return;
  }
  const std::string serial = *units.readySerial();
  setDeviceSerial(serial);
  // The line names the unit it was logged for, also after a later Connect finds another.
  logL([serial](const Lang& l) { return l.DevFound + serial; });

  const Result<std::string> answer =
      runADB(kConnectADBLimit, {"-s", serial, "shell", "settings", "get", "secure", "android_id"});
  if (!answer || !acceptableAndroidID(answer.value())) {
    // The unit Install and Remove act on stays the earlier pair: its serial and its ID.
    showConnectionError();
    logOutcome([](const Lang& l) { return std::string(l.IDErr); });
    logOtherReadyUnits(units.readySerials);
    return;
  }

  const std::string androidID(trimSpace(answer.value()));
  setIdentifiedDevice({serial, androidID});
  const std::string shownID = formatID(androidID);
  ui::post([shownID] {
    if (View* v = ui::view()) v->setAndroidIDField(shownID);
  });
  setStatus(kStatusConnected, currentLang().Connected + serial);
  logOutcome([line = "Android ID: " + shownID](const Lang&) { return line; });
  logOtherReadyUnits(units.readySerials);
}

// The buttons as every Connect ends: Install and Remove act on the unit some Connect identified.
void endConnect() {
  const bool identified = !identifiedDevice().androidID.empty();
  setButtons(true, identified, identified);
}

}  // namespace

SettleClock steadySettleClock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

void connectTask(const RunADB& runADB, const SettleClock& clock, const LookAtSystem& lookAtSystem) {
  identifyUnit(runADB, clock, lookAtSystem);
  endConnect();
}

void onConnect(RunADB runADB, SettleClock clock, LookAtSystem lookAtSystem) {
  setButtons(false, false, false);
  setStatus(kStatusConnecting, currentLang().Connecting);
  logL([](const Lang& l) { return std::string(l.ScanADB); });
  if (const Status notStarted = runInBackground(
          [runADB, clock, lookAtSystem] { connectTask(runADB, clock, lookAtSystem); })) {
    showConnectionError();
    logTaskNotStarted(*notStarted);
    endConnect();
  }
}

}  // namespace ta
