// What Windows itself knows that can tell why adb lists no unit: the USB interfaces of adb's
// kind in the device tree, the adb programs that run, and which of them holds adb's port. Portable:
// the Windows look (system_look_win.h) fills it in, read-only; Connect reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// A running program the look found: one named adb.exe, or the one that listens on adb's port
// whatever its name (phone suites ship adb under names of their own).
struct ADBProcess {
  uint32_t pid = 0;
  std::string name;         // its image name as the process list gives it: "adb.exe"
  std::string path;         // full image path; empty when the process cannot be looked at (another
                            // user's, or a service's)
  bool ownADBFile = false;  // its image is the very file the program runs as adb
  bool holdsADBPort = false;     // it listens on adb's server port
  bool clientOfADBPort = false;  // it is connected to adb's server port, as an adb client is

  bool operator==(const ADBProcess&) const = default;
};

struct SystemLook {
  std::vector<DebugInterface> interfaces;  // in the device tree's order
  std::vector<ADBProcess> adbProcesses;    // in the process list's order
};

// Which holder of adb's port the look names: only among the adb.exe programs (which of them is
// the server the program's adb client talks to), or also a program of any other name (a phone
// suite's renamed adb): asked for when adb could not be asked, and one may be the reason.
enum class PortHolders { AmongADBs, AnyProgram };

// Looks, read-only, and describes. What cannot be read is left out of the description.
using LookAtSystem = std::function<SystemLook(PortHolders)>;

// The port the adb client talks to its server on: ANDROID_ADB_SERVER_PORT of the environment adb
// inherits (`fromEnvironment`, none when unset), else 5037. A value that is no port (adb itself
// then refuses to run) gives 5037.
inline constexpr uint16_t kDefaultADBPort = 5037;
uint16_t adbServerPort(const std::optional<std::string>& fromEnvironment);

// Whether the running image `imagePath` is still the process a process list named `listedName`
// (a list's process id can end and be handed to another program before it is opened): the
// image's file name is the listed one (ASCII letter case aside), and the process was created no
// later than the list was taken (`created` and `listTakenAt` on one clock).
bool sameProcessAsListed(std::string_view imagePath, std::string_view listedName, uint64_t created,
                         uint64_t listTakenAt);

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
