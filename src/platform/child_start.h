// What a failed start of a child tells about the request to start it in its group (a Job
// object): whether the start is tried once more without that request.
#pragma once

namespace ta {

// Where the system can, the child is asked to start inside its group (on Windows 10 1607 and
// later). A system that refuses that group (a Job object that a security product manages, or
// one the system's limits on nested groups do not allow) fails the start itself, with an error
// such as access denied that would otherwise be told as adb blocked. So a start that failed is
// tried once more without the request, unless its error (a Win32 error code) is about the
// program's file itself, which no group changes: not found, not a program, or removed by a
// virus scanner. Only the second start's error is the answer.
bool startAgainOutsideGroup(long long error);

}  // namespace ta
