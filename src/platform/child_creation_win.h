// Windows only. A child's creation, suspended, inheriting only its standard handles, and in its
// group (a Job object) from its first moment where the system can.
#pragma once

#include <windows.h>

#include <string>

#include "platform/handle_win.h"
#include "platform/result.h"

namespace ta {

struct ChildCreation {
  std::wstring program;      // full path
  std::wstring commandLine;  // the program's name first, quoted as the child parses it
  DWORD creationFlags = 0;   // added to CREATE_SUSPENDED
  DWORD startupFlags = 0;    // STARTF_* flags, added to STARTF_USESTDHANDLES
  WORD showWindow = 0;
  HANDLE input = nullptr, output = nullptr, error = nullptr;  // inheritable; the only handles
                                                              // the child inherits
  HANDLE group = nullptr;                                     // a Job object, or none
};

struct CreatedChild {
  UniqueHandle process;
  UniqueHandle thread;  // suspended
  DWORD id = 0;
};

// Creates the child suspended. With a group, the system is asked to create it in the group
// (PROC_THREAD_ATTRIBUTE_JOB_LIST, Windows 10 1607 and later; an older system does not know the
// attribute and creates it outside). When the creation fails and its error may come from that
// request (startAgainOutsideGroup), it is created once more without it: outside the group, for
// the caller to assign while it is suspended. The error (Fault::ProgramNotStarted, with the
// Win32 error) is the last creation's.
Result<CreatedChild> createSuspendedChild(ChildCreation creation);

}  // namespace ta
