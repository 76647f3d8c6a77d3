/*
 * Runs the duration formatter over a table of second counts and expected strings.
 */
#include "adb/duration_text.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(DurationText, WritesUnitsFromTheFirstNonZeroOneDown) {
  // 90061 is 25 hours, 1 minute and 1 second: hours keep counting past 24, with no day unit.
  struct Case {
    long long seconds;
    const char* text;
  } cases[] = {
      {0, "0s"},        {1, "1s"},          {10, "10s"},      {59, "59s"},      {60, "1m0s"},
      {90, "1m30s"},    {600, "10m0s"},     {3599, "59m59s"}, {3600, "1h0m0s"}, {3601, "1h0m1s"},
      {7200, "2h0m0s"}, {90061, "25h1m1s"}, {-90, "-1m30s"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatDuration(std::chrono::seconds(c.seconds)), c.text) << c.seconds;
}

}  // namespace
}  // namespace ta
