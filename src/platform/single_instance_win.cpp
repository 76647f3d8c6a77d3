#include "platform/single_instance_win.h"

#include <windows.h>

namespace ta {

InstanceClaim::InstanceClaim(const wchar_t* name) : name_(name) { tryClaim(); }

void InstanceClaim::tryClaim() {
  // The mutex of a copy that runs already is opened, not owned: its handle then serves to wait
  // for that copy to let go.
  mutex_.reset(CreateMutexW(nullptr, TRUE, name_.c_str()));
  const DWORD error = GetLastError();
  if (mutex_) {
    first_ = error != ERROR_ALREADY_EXISTS;
    return;
  }
  // Refused: a copy started as administrator holds the name (its mutex admits administrators
  // only), or a copy of another user started in this session with "Run as". Either holds it.
  // Any other failure (no resources) says nothing of another copy.
  first_ = error != ERROR_ACCESS_DENIED;
}

bool InstanceClaim::waitForRelease(std::chrono::milliseconds slice) {
  if (first_) return true;
  const auto ms = static_cast<DWORD>(slice.count());
  if (!mutex_) {
    // No handle to wait on: the name is free again once the copy that holds it has ended.
    Sleep(ms);
    tryClaim();
    return first_;
  }
  const DWORD waited = WaitForSingleObject(mutex_.get(), ms);
  first_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  return first_;
}

}  // namespace ta
