// Windows only. The look behind SystemLook (system_look.h): the USB device nodes of the device
// tree (SetupAPI, CfgMgr32), the listening TCP sockets (iphlpapi) and a snapshot of the running
// processes. Read-only, with the user's own rights: no elevation, nothing written, no network.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system_look.h"

namespace ta {

// Present USB nodes whose compatible IDs are of adb's kind, and the running adb programs: every
// adb.exe, which of them listens on adb's server port (ANDROID_ADB_SERVER_PORT of this
// environment, which the program's adb inherits, else 5037) and, with PortHolders::AnyProgram, a
// program of another name that does. `ownADB` is the adb.exe the program runs; a process whose
// image is that very file (lookAtListedProcess) is marked as its own. A part whose system calls
// fail is left empty; nothing is reported about it.
SystemLook lookAtSystem(std::string_view ownADB, PortHolders holders = PortHolders::AmongADBs);

// Which file a path names, whatever way it is spelled (a junction or a subst drive on the way,
// 8.3 short names, letter case): its volume and its file ID. FILE_ID_INFO holds ReFS's 128-bit
// IDs; GetFileInformationByHandle's 64-bit index serves where that is not available. Two files
// are the same only when the same kind of identity is known of both and is equal.
struct FileIdentity {
  std::optional<FILE_ID_INFO> full;
  std::optional<std::pair<DWORD, uint64_t>> classic;  // volume serial number, file index

  bool sameFileAs(const FileIdentity& other) const;
};
// None when the file cannot be opened (it is gone, say).
std::optional<FileIdentity> fileIdentity(const std::wstring& path);

// One entry of a process list, taken at `takenAt` (a FILETIME value, UTC).
struct ListedProcess {
  DWORD pid = 0;
  const wchar_t* name = L"";  // the list's image name
  uint64_t takenAt = 0;
  const FileIdentity* ownADB = nullptr;  // the program's own adb.exe, when known
};

// The listed process as the look describes it (its port is not looked at here), or none when it
// has ended or its process ID now belongs to another program: a running image whose file name is
// not the listed one, or a process created after the list was taken. One that cannot be opened
// (another user's, or a service's: access denied) keeps the list's name and process ID and no
// path; one of this user's that runs elevated can be opened and is described in full.
std::optional<ADBProcess> lookAtListedProcess(const ListedProcess& listed);

}  // namespace ta
