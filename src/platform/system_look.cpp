/*
 * Judges plain data already read from the system, with no system calls of its own. Device IDs are
 * lower-cased, then consumed from the front by small take functions, each of which moves a view
 * past what it matched. readDebugInterface joins the results: a compatible ID supplies the
 * protocol, a hardware ID the vendor and product, and the node's state the driver verdict. The
 * port and process checks stand alone and share no state with this.
 */
#include "platform/system_look.h"

#include <string_view>
#include <utility>

#include "platform/text.h"

namespace ta {
namespace {

constexpr unsigned kVendorClass = 0xFF;
constexpr unsigned kADBSubclass = 0x42;

// `digits` hexadecimal digits at the front of `s`, taken off it.
std::optional<unsigned> takeHex(std::string_view& s, size_t digits) {
  if (s.size() < digits) return std::nullopt;
  unsigned value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = s[i];
    const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
    if (!digit && !letter) return std::nullopt;
    // Only lower-case letters pass the check above, so callers fold the text first. "42" gives 4 *
    // 16 + 2 = 66, which is 0x42.
    value = value * 16 + static_cast<unsigned>(digit ? c - '0' : c - 'a' + 10);
  }
  s.remove_prefix(digits);
  return value;
}

bool takePrefix(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// The protocol of a compatible ID "USB\Class_ff&SubClass_42&Prot_NN" (any letter case).
std::optional<unsigned> adbKindProtocol(std::string_view id) {
  const std::string lower = toLowerASCII(id);
  std::string_view s = lower;
  // An empty optional compares unequal to any number, so missing or bad digits are refused here
  // along with a wrong class.
  if (!takePrefix(s, "usb\\class_") || takeHex(s, 2) != kVendorClass) return std::nullopt;
  if (!takePrefix(s, "&subclass_") || takeHex(s, 2) != kADBSubclass) return std::nullopt;
  if (!takePrefix(s, "&prot_")) return std::nullopt;
  const std::optional<unsigned> protocol = takeHex(s, 2);
  return s.empty() ? protocol : std::nullopt;
}

// `digits` hexadecimal digits at the front of `s`, taken off it, in upper case.
std::optional<std::string> takeHexText(std::string_view& s, size_t digits) {
  // The text is captured before takeHex moves `s` past it; when `s` is too short, substr clamps
  // and takeHex then refuses.
  const std::string_view text = s.substr(0, digits);
  if (!takeHex(s, digits)) return std::nullopt;
  return toUpperASCII(text);
}

// Vendor and product of a hardware ID "USB\VID_2207&PID_0006..." (any letter case).
bool readVendorAndProduct(std::string_view id, DebugInterface& out) {
  const std::string lower = toLowerASCII(id);
  std::string_view s = lower;
  if (!takePrefix(s, "usb\\vid_")) return false;
  std::optional<std::string> vid = takeHexText(s, 4);
  if (!vid || !takePrefix(s, "&pid_")) return false;
  std::optional<std::string> pid = takeHexText(s, 4);
  // A fifth digit after the product is refused: the ID must end there or go on with '&', as in
  // "&REV_0310".
  if (!pid || !(s.empty() || s.front() == '&')) return false;
  // Written only once both parts are read, so a refused ID leaves `out` unchanged for the caller's
  // next try.
  out.vid = std::move(*vid);
  out.pid = std::move(*pid);
  return true;
}

bool driverWorks(const DeviceNode& node) {
  if (!node.driverBound) return false;
  if (!node.status) return true;  // nothing says otherwise
  const NodeStatus& s = *node.status;
  return (s.flags & kNodeStarted) && !(s.flags & kNodeHasProblem) && s.problem == 0;
}

}  // namespace

bool ofADBKind(const std::vector<std::string>& compatibleIDs) {
  for (const std::string& id : compatibleIDs)
    if (adbKindProtocol(id)) return true;
  return false;
}

uint16_t adbServerPort(const std::optional<std::string>& fromEnvironment) {
  // Five digits reach at most 99999, so the sum below cannot overflow; "0" and "65536" are caught
  // by the final range check.
  if (!fromEnvironment || fromEnvironment->empty() || fromEnvironment->size() > 5)
    return kDefaultADBPort;
  unsigned port = 0;
  for (const char c : *fromEnvironment) {
    if (c < '0' || c > '9') return kDefaultADBPort;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : kDefaultADBPort;
}

bool sameProcessAsListed(std::string_view imagePath, std::string_view listedName, uint64_t created,
                         uint64_t listTakenAt) {
  const size_t slash = imagePath.find_last_of("\\/");
  const std::string_view file =
      slash == std::string_view::npos ? imagePath : imagePath.substr(slash + 1);
  // An empty listed name never matches, even when the path ends in a slash and leaves an empty
  // file name. Equal times still count as the same process.
  return !listedName.empty() && equalFoldASCII(file, listedName) && created <= listTakenAt;
}

std::optional<DebugInterface> readDebugInterface(const DeviceNode& node) {
  std::optional<unsigned> protocol;
  // The first ID that parses ends the loop; if none does, the last assignment leaves `protocol`
  // empty.
  for (const std::string& id : node.compatibleIDs)
    if ((protocol = adbKindProtocol(id))) break;
  if (!protocol) return std::nullopt;
  DebugInterface found{"", "", *protocol, driverWorks(node)};
  for (const std::string& id : node.hardwareIDs)
    if (readVendorAndProduct(id, found)) return found;
  return std::nullopt;
}

}  // namespace ta
