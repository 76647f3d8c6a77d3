// What Windows itself knows that can tell why adb lists no unit: the USB interfaces of adb's
// kind in the device tree, and the adb programs that run. Portable: the Windows look
// (system_look_win.h) fills it in, read-only; Connect reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ta {

// The USB interface protocols of adb's kind (vendor class FF, subclass 42).
inline constexpr unsigned kADBProtocol = 0x01;
inline constexpr unsigned kBootLoaderProtocol = 0x03;  // the unit's boot loader (fastboot)

// A present USB interface of adb's kind.
struct DebugInterface {
  std::string vid, pid;  // four hexadecimal digits each, upper case: "2207", "0006"
  unsigned protocol = 0;
  bool driverWorks = false;

  bool operator==(const DebugInterface&) const = default;
};

struct SystemLook {
  std::vector<DebugInterface> interfaces;  // in the device tree's order
  std::vector<std::string> adbProcesses;   // full image paths of running programs named adb.exe
  std::string ownADB;  // the adb.exe this program runs, in the same form; empty when not known
};

// Looks, read-only, and describes. What cannot be read is left out of the description.
using LookAtSystem = std::function<SystemLook()>;

// A device node's state as the device tree reports it. The flags are the tree's own values
// (the Windows shell checks they match the system's names).
inline constexpr uint32_t kNodeStarted = 0x00000008;     // the driver has started the device
inline constexpr uint32_t kNodeHasProblem = 0x00000400;  // the device has a problem code
struct NodeStatus {
  uint32_t flags = 0;
  uint32_t problem = 0;  // 28: no driver installed, 1: not configured, 10: cannot start, ...
};

// One present device node, as the device tree describes it.
struct DeviceNode {
  std::vector<std::string> hardwareIDs;    // "USB\VID_2207&PID_0006&REV_0310&MI_01", ...
  std::vector<std::string> compatibleIDs;  // "USB\Class_ff&SubClass_42&Prot_01", ...
  bool driverBound = false;                // a driver is installed for it
  std::optional<NodeStatus> status;        // none when the tree could not say
};

// Whether compatible IDs name an interface of adb's kind (class FF, subclass 42, any protocol):
// the one property the look reads of every node.
bool ofADBKind(const std::vector<std::string>& compatibleIDs);

// The node as an interface of adb's kind, or none when it is of another kind or names no
// vendor and product. Its driver works when one is bound, and, where the tree gave the node's
// state, the device is started and has no problem.
std::optional<DebugInterface> readDebugInterface(const DeviceNode& node);

}  // namespace ta
