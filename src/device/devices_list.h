// Reading the answer of `adb devices`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ta {

// A unit that adb lists but cannot use yet.
enum class WaitingUnit {
  None,
  Unauthorized,  // the unit waits for the user to allow USB debugging from this computer
                 // ("unauthorized", or "authorizing" while adb and the unit exchange keys)
  Offline,       // attached, but it does not answer adb ("offline", or "connecting")
};

struct DevicesList {
  // Every unit listed as ready ("SERIAL<tab>device"), in adb's order, with surrounding white
  // space removed. The first is the one Connect uses.
  std::vector<std::string> readySerials;
  // When none is ready: the state of the first unit listed in a state the user can act on.
  WaitingUnit waiting = WaitingUnit::None;
  // A unit is listed in a passing state ("offline", "authorizing", "connecting"): a moment
  // later adb may list it as ready, or as waiting for the user.
  bool settling = false;
  // adb lists some unit, in whatever state.
  bool anyListed = false;

  std::optional<std::string> readySerial() const {
    if (readySerials.empty()) return std::nullopt;
    return readySerials.front();
  }
};

// Header, blank lines, adb's own notices, units in other states and lines with more than one
// tab are skipped.
DevicesList readDevicesList(std::string_view devicesOutput);

}  // namespace ta
