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
  if (state == "unauthorized" || state == "authorizing") return WaitingUnit::Unauthorized;
  if (state == "offline" || state == "connecting") return WaitingUnit::Offline;
  return WaitingUnit::None;
}

// States adb passes through on its way to "device" or "unauthorized".
bool passingState(std::string_view state) {
  return state == "offline" || state == "authorizing" || state == "connecting";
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
    list.anyListed = true;
    const std::string_view state = trimSpace(fields[1]);
    if (state == "device") {
      list.readySerials.emplace_back(trimSpace(fields[0]));
      continue;
    }
    if (list.waiting == WaitingUnit::None) list.waiting = waitingState(state);
    list.settling = list.settling || passingState(state);
  }
  // A ready unit is used: nothing to wait for, nothing to hint.
  if (!list.readySerials.empty()) {
    list.waiting = WaitingUnit::None;
    list.settling = false;
  }
  return list;
}

}  // namespace ta
