// readDevicesList on arbitrary text: every ready serial it returns is a clean piece of the input,
// every plainly ready unit is among them in the order of its lines, and a list with a ready unit
// asks for no waiting.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/devices_list.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

// A line no reader can get wrong: "SERIAL<tab>device", the serial in plain ASCII, with at
// most the carriage return of CRLF output after it. Its serial, or nothing for another line.
std::optional<std::string_view> plainReadySerial(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t tab = line.find('\t');
  if (tab == 0 || tab == std::string_view::npos || line.substr(tab) != "\tdevice")
    return std::nullopt;
  for (char c : line.substr(0, tab)) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '.' || c == ':' || c == '-' || c == '_';
    if (!plain) return std::nullopt;
  }
  return line.substr(0, tab);
}

// The serials of the plain ready lines, in the order of the lines.
std::vector<std::string_view> plainReadySerials(std::string_view text) {
  std::vector<std::string_view> serials;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (auto serial = plainReadySerial(text.substr(start, end - start))) serials.push_back(*serial);
    start = end + 1;
  }
  return serials;
}

// True when `part` is `whole` with some elements left out, the rest in the same order.
bool isSubsequence(const std::vector<std::string_view>& part,
                   const std::vector<std::string>& whole) {
  size_t at = 0;
  for (std::string_view p : part) {
    while (at < whole.size() && whole[at] != p) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ta::DevicesList list = ta::readDevicesList(text);
  FUZZ_CHECK(isSubsequence(plainReadySerials(text), list.readySerials));
  if (list.readySerials.empty()) return 0;
  FUZZ_CHECK(list.waiting == ta::WaitingUnit::None && !list.settling);
  for (const std::string& serial : list.readySerials) {
    FUZZ_CHECK(!serial.empty());
    FUZZ_CHECK(serial.find('\t') == std::string::npos);
    FUZZ_CHECK(serial.find('\n') == std::string::npos);
    FUZZ_CHECK(ta::trimSpace(serial) == serial);
    FUZZ_CHECK(text.find(serial) != std::string_view::npos);
  }
  return 0;
}
