/*
 * Spaces out progress lines by measuring from one stored instant, which only start() and a true
 * due() move.
 */
#include "platform/progress_clock.h"

#include <utility>

namespace ta {

ProgressClock::ProgressClock(std::chrono::milliseconds interval, Now now)
    : interval_(interval), now_(now ? std::move(now) : Now([] { return Clock::now(); })) {
  start();
}

void ProgressClock::start() { last_ = now_(); }

bool ProgressClock::due() {
  const Clock::time_point t = now_();
  if (t - last_ < interval_) return false;
  last_ = t;
  return true;
}

ProgressClock::Clock::duration ProgressClock::untilDue() const {
  const Clock::duration left = last_ + interval_ - now_();
  // Overdue lines give a negative rest (3000 - 9000 = -6000 ms), hence the floor at zero.
  return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

}  // namespace ta
