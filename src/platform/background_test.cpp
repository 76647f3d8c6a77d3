#include "platform/background.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "test_support/failing_thread_starts.h"

namespace ta {
namespace {

TEST(Background, WorkRunsOnAThreadOfItsOwn) {
  std::promise<std::thread::id> ranOn;
  std::future<std::thread::id> seen = ranOn.get_future();
  EXPECT_FALSE(runInBackground([&ranOn] { ranOn.set_value(std::this_thread::get_id()); }));
  ASSERT_EQ(seen.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_NE(seen.get(), std::this_thread::get_id());
}

// Run here instead, the work would hold the caller (the UI thread, for a click) for as long as it
// takes: it is not run, and the caller reports why.
TEST(Background, AThreadThatCannotStartIsReportedAndTheWorkNotRunHere) {
  const test::FailingThreadStarts failing;
  bool ran = false;
  const Status started = runInBackground([&ran] { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->text, test::FailingThreadStarts::reason());
}

}  // namespace
}  // namespace ta
