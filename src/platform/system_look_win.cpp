#include "platform/system_look_win.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "platform/handle_win.h"
#include "platform/text_win.h"

namespace ta {
namespace {

static_assert(kNodeStarted == DN_STARTED && kNodeHasProblem == DN_HAS_PROBLEM);

void destroyDeviceList(HDEVINFO set) { SetupDiDestroyDeviceInfoList(set); }
// A device information set; SetupDiGetClassDevsW's "none" (INVALID_HANDLE_VALUE) is held as none.
using DeviceList = UniqueResource<HDEVINFO, destroyDeviceList, nullptr>;
DeviceList deviceList(HDEVINFO set) {
  return DeviceList(set == INVALID_HANDLE_VALUE ? nullptr : set);
}

// A text property of a node; false when the node has none (or it cannot be read).
bool readProperty(HDEVINFO set, SP_DEVINFO_DATA& node, DWORD property, DWORD& type,
                  std::wstring& value) {
  std::vector<BYTE> buf(512);
  DWORD size = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (SetupDiGetDeviceRegistryPropertyW(set, &node, property, &type, buf.data(),
                                          static_cast<DWORD>(buf.size()), &size)) {
      value.assign(reinterpret_cast<const wchar_t*>(buf.data()), size / sizeof(wchar_t));
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buf.resize(size + sizeof(wchar_t));
  }
  return false;
}

// A REG_MULTI_SZ property as its texts, in UTF-8.
std::vector<std::string> readIDs(HDEVINFO set, SP_DEVINFO_DATA& node, DWORD property) {
  DWORD type = 0;
  std::wstring value;
  std::vector<std::string> ids;
  if (!readProperty(set, node, property, type, value) || type != REG_MULTI_SZ) return ids;
  for (size_t start = 0; start < value.size();) {
    const size_t end = value.find(L'\0', start);
    const std::wstring_view id(value.data() + start,
                               (end == std::wstring::npos ? value.size() : end) - start);
    if (id.empty()) break;  // the list's closing empty text
    ids.push_back(narrow(id));
    start += id.size() + 1;
  }
  return ids;
}

// The node as the tree describes it; of a node of another kind only its compatible IDs.
DeviceNode describe(HDEVINFO set, SP_DEVINFO_DATA& info) {
  DeviceNode node;
  node.compatibleIDs = readIDs(set, info, SPDRP_COMPATIBLEIDS);
  if (!ofADBKind(node.compatibleIDs)) return node;
  node.hardwareIDs = readIDs(set, info, SPDRP_HARDWAREID);
  // The driver key ("{class}\0003") names the installed driver; a node without one has none.
  DWORD type = 0;
  std::wstring driverKey;
  node.driverBound = readProperty(set, info, SPDRP_DRIVER, type, driverKey) && !driverKey.empty() &&
                     driverKey.front() != L'\0';
  ULONG flags = 0, problem = 0;
  if (CM_Get_DevNode_Status(&flags, &problem, info.DevInst, 0) == CR_SUCCESS)
    node.status = NodeStatus{flags, problem};
  return node;
}

// USB interfaces of adb's kind among the present nodes of the USB bus. On Windows 10 and 11 the
// system's own USB stack enumerates every USB device and interface under "USB" (older third-party
// USB 3 stacks of Windows 7 used names of their own), and only attached devices are present: the
// nodes a unit left behind when it was unplugged are not listed. Under Wine every node written
// into the registry's device tree counts as present.
std::vector<DebugInterface> debugInterfaces() {
  std::vector<DebugInterface> found;
  const DeviceList set =
      deviceList(SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT));
  if (!set) return found;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set.get(), i, &info); ++i)
    if (const auto debug = readDebugInterface(describe(set.get(), info))) found.push_back(*debug);
  return found;
}

// The path with 8.3 short names expanded, as the file system spells it; as given when that
// cannot be done (the file is gone).
std::wstring longPath(const std::wstring& path) {
  std::wstring out(32768, L'\0');
  const DWORD n = GetLongPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return out;
}

bool isADBImageName(const wchar_t* name) {
  return CompareStringOrdinal(name, -1, L"adb.exe", -1, TRUE) == CSTR_EQUAL;
}

// Full image paths of the running adb.exe processes that can be looked at. On Windows one of
// another user's session or a protected process cannot be opened with
// PROCESS_QUERY_LIMITED_INFORMATION and is left out (an elevated one of the same user can be);
// under Wine every process can be opened. The adb server that the program's own adb starts runs
// from the same image, so it compares equal to the program's own path.
std::vector<std::string> adbProcesses() {
  std::vector<std::string> paths;
  const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return paths;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (!isADBImageName(entry.szExeFile)) continue;
    const UniqueHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    DWORD exitCode = 0;
    if (!process || !QueryFullProcessImageNameW(process.get(), 0, image.data(), &size) ||
        !GetExitCodeProcess(process.get(), &exitCode) || exitCode != STILL_ACTIVE)
      continue;
    image.resize(size);
    paths.push_back(narrow(longPath(image)));
  }
  return paths;
}

}  // namespace

SystemLook lookAtSystem(std::string_view ownADB) {
  SystemLook look;
  look.interfaces = debugInterfaces();
  look.adbProcesses = adbProcesses();
  if (!ownADB.empty()) look.ownADB = narrow(longPath(widen(ownADB)));
  return look;
}

}  // namespace ta
