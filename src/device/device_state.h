// What Connect found, as Install and Remove read it.
#pragma once

#include <string>

namespace ta {

// A serial and an Android ID that were read together from one unit. Install and Remove act
// only on such a pair, so a unit whose ID could not be read never gets another unit's steps.
struct DeviceIdentity {
  std::string serial;
  std::string androidID;  // as the unit answered, trimmed, not formatted
};

// The unit Install and Remove act on; both fields empty before the first successful Connect.
DeviceIdentity identifiedDevice();
void setIdentifiedDevice(DeviceIdentity identity);

// The serial of the unit the last Connect found, whether or not its ID could be read.
// Empty until a Connect finds a unit; never cleared. Read from any thread.
std::string deviceSerial();
void setDeviceSerial(std::string serial);

}  // namespace ta
