#include "device/device_state.h"

#include <mutex>

namespace ta {
namespace {

// Each value is replaced whole; readers on other threads see the old or the new one.
std::mutex stateMu;
DeviceIdentity identified;
std::string lastSerial;

}  // namespace

DeviceIdentity identifiedDevice() {
  std::lock_guard lock(stateMu);
  return identified;
}

void setIdentifiedDevice(DeviceIdentity identity) {
  std::lock_guard lock(stateMu);
  identified = std::move(identity);
}

std::string deviceSerial() {
  std::lock_guard lock(stateMu);
  return lastSerial;
}

void setDeviceSerial(std::string serial) {
  std::lock_guard lock(stateMu);
  lastSerial = std::move(serial);
}

}  // namespace ta
