// The one way to get work onto the UI thread: a queue of closures under a lock plus a single
// wake-up. Only the first post after a pass asks for a wake-up, so however fast a background
// thread posts, the window's message queue holds at most one wake-up message.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace ta {

class UiQueue {
 public:
  using Task = std::function<void()>;
  // Asks the UI thread to run a pass; returns false when the wake-up could not be delivered.
  using Waker = std::function<bool()>;

  // Sets the wake-up once the window exists. Tasks queued before are woken for at once.
  void setWaker(Waker waker);

  // Queues `task` and returns at once. Callable from any thread.
  void post(Task task);

  // UI thread: runs every task queued so far, in posting order. Tasks posted while the pass
  // runs wait for the next pass. Returns the number of tasks run.
  size_t runPending();

 private:
  void wake();

  std::mutex mu_;
  std::vector<Task> tasks_;
  Waker waker_;
  bool wakeRequested_ = false;
};

}  // namespace ta
