// Starting work off the calling thread. Portable.
#pragma once

#include <functional>

#include "platform/result.h"

namespace ta {

// Runs `work` on a new thread of its own, which nobody waits for. When the system has no thread
// to give, `work` is not run at all and the error is the system's reason: the caller reports it
// as its task's failure (logTaskNotStarted). Run here instead, it would hold the caller, the UI
// thread for a click, for as long as it takes.
[[nodiscard]] Status runInBackground(std::function<void()> work);

// How a new thread is made: by std::thread, which throws std::system_error when the system has
// no thread to give. Tests put in a starter that fails; returns the starter it replaces.
using ThreadStarter = void (*)(std::function<void()> work);
ThreadStarter setThreadStarter(ThreadStarter starter);

}  // namespace ta
