#include "platform/progress_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace ta {
namespace {

using std::chrono::milliseconds;

// The clock answers the instants of a scripted timeline (ms after an arbitrary origin); due()
// is asked at each instant after start().
TEST(ProgressClock, OneLinePerIntervalCountedFromTheStartAndFromEachLine) {
  struct Case {
    const char* name;
    std::vector<int> askedAt;  // ms; start() happens at 0
    std::vector<bool> expected;
  };
  const Case cases[] = {
      {"nothing within the first interval", {1, 1000, 2999}, {false, false, false}},
      {"due exactly at the interval", {3000}, {true}},
      {"restarts from the line, not from the schedule",
       {3500, 6000, 6499, 6500},
       {true, false, false, true}},
      {"a long gap gives one line, not a catch-up burst",
       {20000, 20001, 22999, 23000},
       {true, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int t = 0;
    ProgressClock clock(milliseconds(3000),
                        [&] { return ProgressClock::Clock::time_point(milliseconds(t)); });
    clock.start();
    for (size_t i = 0; i < c.askedAt.size(); ++i) {
      t = c.askedAt[i];
      EXPECT_EQ(clock.due(), c.expected[i]) << "at " << t << " ms";
    }
  }
}

TEST(ProgressClock, StartResetsTheInterval) {
  int t = 0;
  ProgressClock clock(milliseconds(3000),
                      [&] { return ProgressClock::Clock::time_point(milliseconds(t)); });
  t = 2500;
  clock.start();  // e.g. the copy begins some time after the request
  t = 3000;
  EXPECT_FALSE(clock.due());
  t = 5500;
  EXPECT_TRUE(clock.due());
}

// untilDue() tells a waiting caller when to look again and never restarts the clock: a line that
// became due during a pause is still due when the next bytes arrive, and the interval after it
// counts from that line.
TEST(ProgressClock, UntilDueCountsDownWithoutRestarting) {
  int t = 0;
  ProgressClock clock(milliseconds(3000),
                      [&] { return ProgressClock::Clock::time_point(milliseconds(t)); });
  clock.start();
  const std::pair<int, int> countdown[] = {
      {0, 3000}, {1000, 2000}, {2999, 1}, {3000, 0}, {9000, 0}};
  for (auto [at, left] : countdown) {
    t = at;
    EXPECT_EQ(clock.untilDue(), milliseconds(left)) << "at " << at << " ms";
  }
  t = 12000;  // the line logged after the pause
  EXPECT_TRUE(clock.due());
  EXPECT_EQ(clock.untilDue(), milliseconds(3000));
  t = 14999;
  EXPECT_FALSE(clock.due());
  EXPECT_EQ(clock.untilDue(), milliseconds(1));
}

}  // namespace
}  // namespace ta
