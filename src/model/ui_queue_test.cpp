#include "model/ui_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ta {
namespace {

TEST(UiQueue, OneWakeUpPerPassAndTasksRunInPostingOrder) {
  UiQueue q;
  int wakes = 0;
  std::vector<int> ran;
  q.post([&] { ran.push_back(1); });  // before the window exists: queued, nobody woken
  q.setWaker([&] {
    ++wakes;
    return true;
  });
  EXPECT_EQ(wakes, 1);  // woken for the early task as soon as it can be
  q.post([&] { ran.push_back(2); });
  q.post([&] { ran.push_back(3); });
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(q.runPending(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  q.post([&] { ran.push_back(4); });
  EXPECT_EQ(wakes, 2);
}

TEST(UiQueue, TaskPostedDuringAPassWaitsForTheNextPass) {
  UiQueue q;
  q.setWaker([] { return true; });
  std::vector<int> ran;
  q.post([&] {
    ran.push_back(1);
    q.post([&] { ran.push_back(2); });
  });
  EXPECT_EQ(q.runPending(), 1u);
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_EQ(q.runPending(), 1u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(UiQueue, UndeliveredWakeUpKeepsTheTaskAndAsksAgain) {
  UiQueue q;
  bool deliver = false;
  int attempts = 0;
  q.setWaker([&] {
    ++attempts;
    return deliver;
  });
  int ran = 0;
  q.post([&] { ++ran; });
  deliver = true;
  q.post([&] { ++ran; });
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(q.runPending(), 2u);
  EXPECT_EQ(ran, 2);
}

// Run under ThreadSanitizer too: a background thread posts as fast as it can while the
// "UI thread" drains whenever it is woken. Nothing is lost, order holds, wake-ups stay few.
TEST(UiQueueConcurrency, HundredThousandPostsFromABackgroundThread) {
  UiQueue q;
  std::atomic<int> pendingWakes{0};
  int maxPendingWakes = 0;
  q.setWaker([&] {
    pendingWakes.fetch_add(1);
    return true;
  });
  constexpr int kPosts = 100000;
  std::vector<int> seen;
  seen.reserve(kPosts);
  std::thread producer([&] {
    for (int i = 0; i < kPosts; ++i) q.post([&seen, i] { seen.push_back(i); });
  });
  // Tasks run only when a wake-up came: a lost one leaves them queued, and the loop gives up
  // after 60 s (a second or two under a sanitizer) instead of waiting forever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen.size() < kPosts && std::chrono::steady_clock::now() < until) {
    maxPendingWakes = std::max(maxPendingWakes, pendingWakes.load());
    if (pendingWakes.exchange(0) > 0) q.runPending();
    std::this_thread::yield();
  }
  producer.join();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kPosts)) << "tasks left waiting for a wake-up";
  for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_LE(maxPendingWakes, 1);  // never more than one wake-up message outstanding
}

}  // namespace
}  // namespace ta
