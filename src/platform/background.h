// Starting work off the calling thread. Portable.
#pragma once

#include <functional>

#include "platform/result.h"

namespace ta {

// Runs `work` on a new thread of its own, which nobody waits for. When the system has no thread
// to give, runs it here and now instead: work that ends by reporting back (a handler's buttons
// coming back) then still does.
Status runInBackground(std::function<void()> work);

// How a new thread is made: by std::thread, which throws std::system_error when the system has
// no thread to give. Tests put in a starter that fails; returns the starter it replaces.
using ThreadStarter = void (*)(std::function<void()> work);
ThreadStarter setThreadStarter(ThreadStarter starter);

}  // namespace ta
