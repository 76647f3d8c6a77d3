#include "platform/system_look_win.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2ipdef.h>

#include <cfgmgr32.h>
#include <iphlpapi.h>
#include <setupapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/handle_win.h"
#include "platform/newer_windows_win.h"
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
// cannot be done (the file is gone). For the user's eyes only: files are told apart by identity.
std::wstring longPath(const std::wstring& path) {
  std::wstring out(32768, L'\0');
  const DWORD n = GetLongPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return out;
}

// The port the program's adb client looks for its server on (it inherits this environment).
uint16_t adbPort() {
  wchar_t value[16];
  const DWORD n = GetEnvironmentVariableW(L"ANDROID_ADB_SERVER_PORT", value, 16);
  if (n == 0) return adbServerPort(std::nullopt);
  return adbServerPort(n < 16 ? narrow(std::wstring_view(value, n)) : std::string("x"));
}

// A port as the TCP tables give it: network byte order in the low 16 bits.
uint16_t tablePort(DWORD value) {
  return static_cast<uint16_t>((value & 0xFF) << 8 | (value >> 8 & 0xFF));
}

// The owners of the TCP sockets of one address family on `port`, from the system's table
// (iphlpapi): with TCP_TABLE_OWNER_PID_LISTENER those listening on it, with
// TCP_TABLE_OWNER_PID_CONNECTIONS those connected to it (clients, their remote port).
template <class Table>
std::vector<DWORD> socketOwners(ULONG family, TCP_TABLE_CLASS kind, uint16_t port) {
  std::vector<DWORD> pids;
  std::vector<unsigned char> buf(16 * 1024);
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD size = static_cast<DWORD>(buf.size());
    const DWORD r = GetExtendedTcpTable(buf.data(), &size, FALSE, family, kind, 0);
    if (r == ERROR_INSUFFICIENT_BUFFER) {
      buf.resize(size + 4096);
      continue;
    }
    if (r != NO_ERROR) return pids;
    const auto* table = reinterpret_cast<const Table*>(buf.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const auto& row = table->table[i];
      const bool on = kind == TCP_TABLE_OWNER_PID_LISTENER ? tablePort(row.dwLocalPort) == port
                                                           : tablePort(row.dwRemotePort) == port &&
                                                                 row.dwState == MIB_TCP_STATE_ESTAB;
      if (on) pids.push_back(row.dwOwningPid);
    }
    return pids;
  }
  return pids;
}

// Who is on adb's port: the processes that listen there (the server an adb client talks to;
// adb's own listens on 127.0.0.1, a foreign one may take any address, IPv4 or IPv6) and those
// connected to it as clients (adb's client connects to 127.0.0.1 first: IPv4 alone is read).
struct PortUsers {
  std::vector<DWORD> listening, connected;
};
PortUsers adbPortUsers() {
  const uint16_t port = adbPort();
  PortUsers users;
  users.listening =
      socketOwners<MIB_TCPTABLE_OWNER_PID>(AF_INET, TCP_TABLE_OWNER_PID_LISTENER, port);
  for (DWORD pid :
       socketOwners<MIB_TCP6TABLE_OWNER_PID>(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER, port))
    users.listening.push_back(pid);
  users.connected =
      socketOwners<MIB_TCPTABLE_OWNER_PID>(AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, port);
  return users;
}

uint64_t fileTimeValue(const FILETIME& t) {
  return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

bool isADBImageName(const wchar_t* name) {
  return CompareStringOrdinal(name, -1, L"adb.exe", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

bool FileIdentity::sameFileAs(const FileIdentity& o) const {
  if (full && o.full)
    return full->VolumeSerialNumber == o.full->VolumeSerialNumber &&
           std::memcmp(&full->FileId, &o.full->FileId, sizeof full->FileId) == 0;
  return classic && o.classic && *classic == *o.classic;
}

std::optional<FileIdentity> fileIdentity(const std::wstring& path) {
  // No access asked: reading the identity needs none, and a running image allows it.
  const UniqueFile file(CreateFileW(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  FileIdentity id;
  FILE_ID_INFO full{};
  if (GetFileInformationByHandleEx(file.get(), FileIdInfo, &full, sizeof full)) id.full = full;
  BY_HANDLE_FILE_INFORMATION classic{};
  if (GetFileInformationByHandle(file.get(), &classic))
    id.classic = {classic.dwVolumeSerialNumber,
                  (uint64_t{classic.nFileIndexHigh} << 32) | classic.nFileIndexLow};
  if (!id.full && !id.classic) return std::nullopt;
  return id;
}

std::optional<ADBProcess> lookAtListedProcess(const ListedProcess& listed) {
  ADBProcess found{listed.pid, narrow(listed.name), "", false, false};
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, listed.pid));
  // Another user's process (or a service's) cannot be opened: it is named by the list's name and
  // process ID. Any other failure: it has ended. One of this user's that runs elevated can be
  // opened with this right (Microsoft's "Process Security and Access Rights"), and is named by
  // its path like any other.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED ? std::optional(found) : std::nullopt;
  DWORD exitCode = 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetExitCodeProcess(process.get(), &exitCode) || exitCode != STILL_ACTIVE ||
      !GetProcessTimes(process.get(), &created, &exited, &kernel, &user))
    return std::nullopt;
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &size))
    return GetLastError() == ERROR_ACCESS_DENIED ? std::optional(found) : std::nullopt;
  image.resize(size);
  // The list's process ID may have ended and gone to another program since the list was taken.
  if (!sameProcessAsListed(narrow(image), found.name, fileTimeValue(created), listed.takenAt))
    return std::nullopt;
  found.path = narrow(longPath(image));
  const std::optional<FileIdentity> file = listed.ownADB ? fileIdentity(image) : std::nullopt;
  found.ownADBFile = file && file->sameFileAs(*listed.ownADB);
  return found;
}

namespace {

struct ListEntry {
  DWORD pid;
  std::wstring name;
};

// The process list, in its order; empty when it cannot be taken.
std::vector<ListEntry> processList() {
  std::vector<ListEntry> list;
  const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return list;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ProcessID != 0) list.push_back({entry.th32ProcessID, entry.szExeFile});
  return list;
}

bool isIn(const std::vector<DWORD>& pids, DWORD pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// The running adb.exe processes, which of them holds adb's port and which is connected to it;
// with PortHolders::AnyProgram also the holder of another name. The port table is read only when it
// can matter: an adb.exe that is not the program's own runs, or a holder of any name is asked for
// (reading it takes about 10 ms per table under Wine, well under 1 ms on Windows). The list's
// moment is taken before the list and the table, so a process ID handed out again after it is never
// taken for the one listed (lookAtListedProcess).
std::vector<ADBProcess> adbProcesses(const std::optional<FileIdentity>& ownADB,
                                     PortHolders holders) {
  const FILETIME now = systemTimeNow();
  const std::vector<ListEntry> list = processList();
  const auto look = [&](const ListEntry& e) {
    return lookAtListedProcess(
        {e.pid, e.name.c_str(), fileTimeValue(now), ownADB ? &*ownADB : nullptr});
  };
  std::vector<ADBProcess> found;
  for (const ListEntry& e : list)
    if (isADBImageName(e.name.c_str()))
      if (std::optional<ADBProcess> process = look(e)) found.push_back(std::move(*process));
  const bool foreignADB =
      std::any_of(found.begin(), found.end(), [](const ADBProcess& p) { return !p.ownADBFile; });
  if (!foreignADB && holders == PortHolders::AmongADBs) return found;

  const PortUsers onPort = adbPortUsers();
  for (ADBProcess& p : found) {
    p.holdsADBPort = isIn(onPort.listening, p.pid);
    p.clientOfADBPort = isIn(onPort.connected, p.pid);
  }
  if (holders == PortHolders::AnyProgram)
    for (const ListEntry& e : list)
      if (!isADBImageName(e.name.c_str()) && isIn(onPort.listening, e.pid))
        if (std::optional<ADBProcess> process = look(e)) {
          process->holdsADBPort = true;
          found.push_back(std::move(*process));
        }
  return found;
}

}  // namespace

SystemLook lookAtSystem(std::string_view ownADB, PortHolders holders) {
  SystemLook look;
  look.interfaces = debugInterfaces();
  const std::optional<FileIdentity> own =
      ownADB.empty() ? std::nullopt : fileIdentity(widen(ownADB));
  look.adbProcesses = adbProcesses(own, holders);
  return look;
}

}  // namespace ta
