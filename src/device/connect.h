// Connect: find the first ready unit, read its Android ID and show it.
#pragma once

#include "adb/run_adb.h"

namespace ta {

// The Connect button's click handler (UI thread): disables the three buttons, shows the
// "connecting" status, logs the search and runs connectTask on a background thread.
void onConnect(RunADB runADB);

// The Connect task itself, synchronous. Reports only through posted UI work (status, log, the
// Android ID field, buttons) and the device state. Ends with Connect enabled and Install and
// Remove enabled exactly when some Connect has identified a unit.
void connectTask(const RunADB& runADB);

}  // namespace ta
