// Windows only. The copy of the program that runs already, met by a second start.
#pragma once

#include <chrono>

#include "platform/single_instance_win.h"

namespace ta {

// The name a running copy of the program claims in the user's session. Not versioned: copies of
// two versions share the temporary directory's files too.
inline constexpr wchar_t kInstanceName[] = L"Local\\TirvaActivator.OneWindow";

// A start that found the name held by another copy. That copy may be starting and still building
// its window, or closing. Waits up to `wait` for whichever comes first: its main window, which is
// brought to the front, restored if it was minimised; or its end, after which this process holds
// the claim. True when this process is the first copy now and is to open its window; false when
// it is to end (the running copy's window was brought forward, or neither came within `wait`).
bool yieldToRunningCopy(InstanceClaim& claim, std::chrono::milliseconds wait);

}  // namespace ta
