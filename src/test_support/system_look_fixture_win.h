// Windows only, tests only. What the tests of the system look set up: USB device nodes in the
// registry's device tree, and programs left running as an adb server runs.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/handle_win.h"

namespace ta::test {

// Why test device nodes cannot be made here, or nothing when they can. They can under Wine, which
// lists the nodes written into the registry's device tree, when the key can be created. On
// Windows only the system writes under Enum, and Plug and Play, not the registry, lists the
// devices: the tests that need the nodes skip there, with this reason.
std::optional<std::string> whyNoTestDeviceNodes();

// A present USB node as Wine lists it: the key
// HKLM\System\CurrentControlSet\Enum\USB\<device>\<instance> with ClassGUID (without one Wine
// does not list the node), HardwareID and CompatibleIDs, and Driver when `driverKey` is given.
// Wine reads its device tree from there; on Windows only the system writes under Enum, so this
// works only under Wine. The device's key is removed with everything in it (RegDeleteTreeW) when
// the object goes, and also first, should an earlier run have left it.
class TestDeviceNode {
 public:
  TestDeviceNode(std::wstring device, const std::wstring& instance,
                 const std::vector<std::wstring>& hardwareIDs,
                 const std::vector<std::wstring>& compatibleIDs,
                 const std::optional<std::wstring>& driverKey = std::nullopt);
  ~TestDeviceNode() { remove(); }
  TestDeviceNode(const TestDeviceNode&) = delete;
  TestDeviceNode& operator=(const TestDeviceNode&) = delete;

  bool written() const { return written_; }
  void remove();

 private:
  std::wstring deviceKey_;
  bool written_ = false;
};

// The compatible IDs of a USB interface of adb's kind with the given protocol ("01", "03").
std::vector<std::wstring> adbKindIDs(const std::wstring& protocol);

// `program` started with `args` (each one argument, no quoting needed), without a console or a
// window, left running until the object goes, when it is ended. `securityDescriptor` (SDDL),
// when given, is the process object's: "D:(A;;GA;;;SY)" lets no one but SYSTEM open it, as a
// normal start meets another user's process.
class RunningInBackground {
 public:
  RunningInBackground(const std::wstring& program, const std::wstring& args,
                      const wchar_t* securityDescriptor = nullptr);
  DWORD pid() const { return process_ ? GetProcessId(process_.get()) : 0; }
  ~RunningInBackground() { stop(); }
  RunningInBackground(const RunningInBackground&) = delete;
  RunningInBackground& operator=(const RunningInBackground&) = delete;

  // Still running (a program that failed to start, or ended, is not).
  bool running() const;
  void stop();

 private:
  UniqueHandle process_;
};

// A folder reached by another name, as a subst drive reaches it: a free drive letter defined for
// it (DefineDosDeviceW, as subst does) for the object's life. Where that cannot be done, under
// Wine, the folder's name on Wine's drive Z: (the whole Unix file system), which names the same
// files by another drive letter.
class DriveAlias {
 public:
  explicit DriveAlias(const std::filesystem::path& folder);
  ~DriveAlias();
  DriveAlias(const DriveAlias&) = delete;
  DriveAlias& operator=(const DriveAlias&) = delete;

  // The folder's own path under the other name; empty when no other name could be made.
  const std::filesystem::path& path() const { return alias_; }

 private:
  std::wstring drive_;  // "Q:" when one was defined
  std::filesystem::path alias_;
};

}  // namespace ta::test
