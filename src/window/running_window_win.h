// Windows only. The window of a copy of the program that runs already.
#pragma once

#include <chrono>

namespace ta {

// Brings the main window of the copy that runs already to the front, restored if it was
// minimised. That copy may have started a moment before this one and still be building its
// window: waits up to `wait` for it. False when no such window appeared.
bool bringRunningWindowToFront(std::chrono::milliseconds wait);

}  // namespace ta
