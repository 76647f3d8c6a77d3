// Windows only. Whether another copy of the program runs in this user's session.
#pragma once

#include <chrono>
#include <string>

#include "platform/handle_win.h"

namespace ta {

// The program's claim on its name, a named mutex that the first copy owns until it ends (the
// system lets go of it when the process ends, however it ends: the mutex is abandoned then).
// Owned by the thread that claimed it, which must live as long as the process: the UI thread.
class InstanceClaim {
 public:
  // Tries to claim `name`, given with its namespace ("Local\...": the user's session).
  explicit InstanceClaim(const wchar_t* name);

  // This process is the first copy: it claimed the name, or nothing says another copy holds it
  // (the system had no resources for the mutex).
  bool first() const { return first_; }

  // While another copy holds the name: waits up to `slice` for it to let go, and claims the name
  // then. True when this process is the first copy now.
  bool waitForRelease(std::chrono::milliseconds slice);

 private:
  void tryClaim();

  std::wstring name_;
  // Not inherited by children: adb's server outlives the program and must not hold the claim.
  UniqueHandle mutex_;
  bool first_ = false;
};

}  // namespace ta
