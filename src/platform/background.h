// Starting work off the calling thread. Portable.
#pragma once

#include <functional>

namespace ta {

// Runs `work` on a new thread of its own, which nobody waits for. When the system has no thread
// to give, runs it here and now instead: work that ends by reporting back (a handler's buttons
// coming back) then still does.
void runInBackground(std::function<void()> work);

}  // namespace ta
