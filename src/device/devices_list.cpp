#include "device/devices_list.h"

#include <vector>

#include "platform/text.h"

namespace ta {
namespace {

std::vector<std::string_view> splitAt(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t pos; (pos = s.find(sep, start)) != std::string_view::npos; start = pos + 1)
    parts.push_back(s.substr(start, pos - start));
  parts.push_back(s.substr(start));
  return parts;
}

WaitingUnit waitingState(std::string_view state) {
  if (state == "unauthorized") return WaitingUnit::Unauthorized;
  if (state == "offline") return WaitingUnit::Offline;
  return WaitingUnit::None;
}

}  // namespace

DevicesList readDevicesList(std::string_view devicesOutput) {
  DevicesList list;
  for (std::string_view raw : splitAt(devicesOutput, '\n')) {
    // Trimming also drops the carriage return of CRLF output.
    const std::string_view line = trimSpace(raw);
    if (line.empty() || line == "List of devices attached") continue;
    const std::vector<std::string_view> fields = splitAt(line, '\t');
    if (fields.size() != 2) continue;
    const std::string_view state = trimSpace(fields[1]);
    if (state == "device") {
      list.readySerial = std::string(trimSpace(fields[0]));
      list.waiting = WaitingUnit::None;
      return list;
    }
    if (list.waiting == WaitingUnit::None) list.waiting = waitingState(state);
  }
  return list;
}

}  // namespace ta
