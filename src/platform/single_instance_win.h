// Windows only. Whether another copy of the program runs in this user's session.
#pragma once

namespace ta {

// Claims the program's name in the session's own namespace ("Local\"): true for the first
// copy of the program in the user's session, which holds the claim until it ends (the system
// lets go of it when the process ends, however it ends); false when another copy holds it.
// A copy of another user in the same session (started with "Run as") cannot open this user's
// claim and counts as none. `name` is the program's, without a namespace.
bool claimFirstInstance(const wchar_t* name);

}  // namespace ta
