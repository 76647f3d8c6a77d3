/*
 * Sets up what a look at the system can find: USB nodes in the registry, running processes and a
 * second name for a folder. Each object makes its piece in the constructor and undoes it in the
 * destructor. Constructors do not report failure by throwing an error of their own; the test asks
 * written(), running() or path() afterwards. Device nodes depend on Wine, so
 * whyNoTestDeviceNodes() comes before any TestDeviceNode.
 */
#include "test_support/system_look_fixture_win.h"

#include <sddl.h>

#include <utility>

#include "platform/text_win.h"

namespace ta::test {
namespace {

constexpr wchar_t kUSBTree[] = L"System\\CurrentControlSet\\Enum\\USB\\";
// The class of USB devices.
constexpr wchar_t kUSBDeviceClass[] = L"{88bae032-5a81-49f0-bc3d-a4ff138216d6}";

bool setText(HKEY key, const wchar_t* name, DWORD type, const std::wstring& value) {
  // The registry wants the size in bytes with the closing NUL: "ab" is stored as 3 * 2 = 6 bytes.
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// REG_MULTI_SZ: each text with its terminating NUL, then the closing NUL (added by setText).
std::wstring multiText(const std::vector<std::wstring>& texts) {
  // "A" and "BC" become 5 characters here, NULs included, and setText stores 6.
  std::wstring out;
  for (const std::wstring& t : texts) out += t + L'\0';
  return out;
}

}  // namespace

std::optional<std::string> whyNoTestDeviceNodes() {
  // Only Wine's ntdll exports this function, so finding it tells Wine from Windows.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
    return "test device nodes need Wine: on Windows only the system writes the device tree "
           "(HKLM\\SYSTEM\\CurrentControlSet\\Enum), and Plug and Play lists the devices";
  const std::wstring probe = std::wstring(kUSBTree) + L"TA_TestNodeProbe";
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, probe.c_str(), 0, nullptr, 0,
                                         KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS)
    return "the device tree (HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB) cannot be written "
           "here (error " +
           std::to_string(status) + ")";
  RegCloseKey(key);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, probe.c_str());
  return std::nullopt;
}

TestDeviceNode::TestDeviceNode(std::wstring device, const std::wstring& instance,
                               const std::vector<std::wstring>& hardwareIDs,
                               const std::vector<std::wstring>& compatibleIDs,
                               const std::optional<std::wstring>& driverKey)
    : deviceKey_(kUSBTree + std::move(device)) {
  remove();
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (deviceKey_ + L"\\" + instance).c_str(), 0, nullptr, 0,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // The chain stops at the first value that fails. `written_` is then false and the partly filled
  // key stays until remove().
  written_ = setText(key, L"ClassGUID", REG_SZ, kUSBDeviceClass) &&
             setText(key, L"HardwareID", REG_MULTI_SZ, multiText(hardwareIDs)) &&
             setText(key, L"CompatibleIDs", REG_MULTI_SZ, multiText(compatibleIDs)) &&
             (!driverKey || setText(key, L"Driver", REG_SZ, *driverKey));
  RegCloseKey(key);
}

void TestDeviceNode::remove() {
  // Deletes the device's key with all its instances, so two objects for the same device cannot
  // live side by side: making the second removes the first one's node.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, deviceKey_.c_str());
  written_ = false;
}

std::vector<std::wstring> adbKindIDs(const std::wstring& protocol) {
  // Ordered from the most specific to the most general, as Windows lists compatible IDs.
  return {L"USB\\Class_ff&SubClass_42&Prot_" + protocol, L"USB\\Class_ff&SubClass_42",
          L"USB\\Class_ff"};
}

RunningInBackground::RunningInBackground(const std::wstring& program, const std::wstring& args,
                                         const wchar_t* securityDescriptor) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (securityDescriptor &&
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(
          securityDescriptor, SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr))
    return;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets a modifiable string. The quotes
  // keep a program path with spaces in one piece.
  std::wstring cmd = L"\"" + program + L"\" " + args;
  // Without a console: under Wine the console host of a child started with CREATE_NO_WINDOW
  // outlived the ended child and kept this program's output pipe open (seen for minutes).
  const BOOL started =
      CreateProcessW(program.c_str(), cmd.data(), securityDescriptor ? &attributes : nullptr,
                     nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi);
  // Runs whether or not the start succeeded; LocalFree accepts the null left when no descriptor
  // was given.
  LocalFree(attributes.lpSecurityDescriptor);
  if (!started) return;
  CloseHandle(pi.hThread);
  process_.reset(pi.hProcess);
}

bool RunningInBackground::running() const {
  // A zero timeout only polls: a process handle is signalled once the process has ended, so a
  // timeout means it still runs.
  return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

void RunningInBackground::stop() {
  if (!process_) return;
  TerminateProcess(process_.get(), 1);
  // TerminateProcess only begins the ending. The wait, 5 s at most, gives the process time to be
  // gone before the handle is released.
  WaitForSingleObject(process_.get(), 5000);
  process_.reset();
}

DriveAlias::DriveAlias(const std::filesystem::path& folder) {
  for (wchar_t letter = L'Q'; letter <= L'Y' && alias_.empty(); ++letter) {
    const std::wstring drive{letter, L':'};
    // Any other drive type means the letter is taken.
    if (GetDriveTypeW((drive + L"\\").c_str()) != DRIVE_NO_ROOT_DIR) continue;
    if (!DefineDosDeviceW(0, drive.c_str(), folder.c_str())) break;
    // A definition can succeed without the letter reaching the folder, so it is tried out. If it
    // fails, it is withdrawn and the fallback below takes over.
    if (GetFileAttributesW((drive + L"\\").c_str()) != INVALID_FILE_ATTRIBUTES) {
      drive_ = drive;
      alias_ = drive + L"\\";
    } else {
      DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
      break;
    }
  }
  if (!alias_.empty()) return;
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // Windows has no such export, so `name` is null there and the alias stays empty.
  char* name = unixName ? unixName(folder.c_str()) : nullptr;
  if (!name) return;
  // The Unix name "/home/a" becomes "Z:\home\a" after the loop below.
  std::wstring path = L"Z:" + widen(name);
  HeapFree(GetProcessHeap(), 0, name);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  alias_ = path;
}

DriveAlias::~DriveAlias() {
  // `drive_` is empty when the Z: name was used, so only a letter defined here is removed.
  if (!drive_.empty()) DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
}

}  // namespace ta::test
