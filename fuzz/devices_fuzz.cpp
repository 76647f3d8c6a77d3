// readDevicesList on arbitrary text: every ready serial it returns is a clean piece of the input,
// a plainly ready unit is never missed, and a list with a ready unit asks for no waiting.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/devices_list.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

// A line no reader can get wrong: "SERIAL<tab>device", the serial in plain ASCII, with at
// most the carriage return of CRLF output after it.
bool plainReadyLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t tab = line.find('\t');
  if (tab == 0 || tab == std::string_view::npos || line.substr(tab) != "\tdevice") return false;
  for (char c : line.substr(0, tab)) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '.' || c == ':' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

bool hasPlainReadyLine(std::string_view text) {
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (plainReadyLine(text.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ta::DevicesList list = ta::readDevicesList(text);
  if (list.readySerials.empty()) {
    FUZZ_CHECK(!hasPlainReadyLine(text));
    return 0;
  }
  FUZZ_CHECK(list.waiting == ta::WaitingUnit::None && !list.settling);
  FUZZ_CHECK(ta::firstReadySerial(text) == list.readySerials.front());
  for (const std::string& serial : list.readySerials) {
    FUZZ_CHECK(!serial.empty());
    FUZZ_CHECK(serial.find('\t') == std::string::npos);
    FUZZ_CHECK(serial.find('\n') == std::string::npos);
    FUZZ_CHECK(ta::trimSpace(serial) == serial);
    FUZZ_CHECK(text.find(serial) != std::string_view::npos);
  }
  return 0;
}
