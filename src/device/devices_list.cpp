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

}  // namespace

std::optional<std::string> firstReadySerial(std::string_view devicesOutput) {
  for (std::string_view raw : splitAt(devicesOutput, '\n')) {
    // Trimming also drops the carriage return of CRLF output.
    const std::string_view line = trimSpace(raw);
    if (line.empty() || line == "List of devices attached") continue;
    const std::vector<std::string_view> fields = splitAt(line, '\t');
    if (fields.size() != 2 || trimSpace(fields[1]) != "device") continue;
    return std::string(trimSpace(fields[0]));
  }
  return std::nullopt;
}

}  // namespace ta
