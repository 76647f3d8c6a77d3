// Connect: find the first ready unit, read its Android ID and show it.
#pragma once

#include <chrono>
#include <functional>

#include "adb/run_adb.h"
#include "platform/system_look.h"

namespace ta {

// How Connect waits while adb lists a unit that is still on its way to being ready: the clock
// it reads and how it pauses. The program uses the steady clock and a real sleep; tests pass
// their own, so the waiting is fast and the same on every run.
struct SettleClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
SettleClock steadySettleClock();

// While adb lists no ready unit but one in a passing state ("offline", "authorizing",
// "connecting"), Connect asks again every kSettleInterval, for at most kSettleBound after the
// first answer, before it reports that no unit was found.
inline constexpr std::chrono::milliseconds kSettleInterval{500};
inline constexpr std::chrono::milliseconds kSettleBound{3000};

// The Connect button's click handler (UI thread): disables the three buttons, shows the
// "connecting" status, logs the search and runs connectTask on a background thread.
void onConnect(RunADB runADB, SettleClock clock = steadySettleClock(),
               LookAtSystem lookAtSystem = {});

// The Connect task itself, synchronous. Reports only through posted UI work (status, log, the
// Android ID field, buttons) and the device state. Ends with Connect enabled and Install and
// Remove enabled exactly when some Connect has identified a unit.
// When adb lists no unit at all, or fails or runs past its limit, it looks at what the system
// knows (lookAtSystem, when given) and logs the causes it shows (notFoundCauseLines) after the
// "not found" line or the "ADB: " line; not when adb never got to work (adbWorked): a failed
// set-up, or an adb that could not start.
void connectTask(const RunADB& runADB, const SettleClock& clock = steadySettleClock(),
                 const LookAtSystem& lookAtSystem = {});

}  // namespace ta
