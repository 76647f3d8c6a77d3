// Reading the answer of `adb devices`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ta {

// A unit that adb lists but cannot use yet.
enum class WaitingUnit {
  None,
  Unauthorized,  // the unit shows a prompt to allow USB debugging from this computer
  Offline,       // attached, but it does not answer adb
};

struct DevicesList {
  // The first unit listed as ready ("SERIAL<tab>device"), with surrounding white space removed.
  std::optional<std::string> readySerial;
  // When none is ready: the state of the first unit listed as unauthorized or offline.
  WaitingUnit waiting = WaitingUnit::None;
};

// Header, blank lines, adb's own notices, units in other states and lines with more than one
// tab are skipped.
DevicesList readDevicesList(std::string_view devicesOutput);

inline std::optional<std::string> firstReadySerial(std::string_view devicesOutput) {
  return readDevicesList(devicesOutput).readySerial;
}

}  // namespace ta
