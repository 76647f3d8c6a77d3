// Throttling of progress lines: at most one per interval, measured on a monotonic clock that
// tests can replace. Portable.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace ta {

class ProgressClock {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // `now` defaults to the steady clock; tests pass their own.
  explicit ProgressClock(std::chrono::milliseconds interval, Now now = nullptr);

  // (Re)starts the clock: the next line is due one interval from now.
  void start();

  // Asked where a line would be logged: true when at least one interval has passed since the
  // start or the last line; the caller then logs one, and the clock restarts from now.
  bool due();

  // How long until due() answers true; zero once it would.
  Clock::duration untilDue() const;

 private:
  std::chrono::milliseconds interval_;
  Now now_;
  Clock::time_point last_;
};

}  // namespace ta
