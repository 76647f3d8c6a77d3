#include "model/ui_queue.h"

namespace ta {

void UiQueue::setWaker(Waker waker) {
  {
    std::lock_guard lock(mu_);
    waker_ = std::move(waker);
    if (tasks_.empty() || wakeRequested_) return;
    wakeRequested_ = true;
  }
  wake();
}

void UiQueue::post(Task task) {
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
    if (wakeRequested_ || !waker_) return;
    wakeRequested_ = true;
  }
  wake();
}

void UiQueue::wake() {
  Waker waker;
  {
    std::lock_guard lock(mu_);
    waker = waker_;
  }
  if (waker && !waker()) {
    // Not delivered: the tasks stay queued and the next post asks again.
    std::lock_guard lock(mu_);
    wakeRequested_ = false;
  }
}

size_t UiQueue::runPending() {
  // A local batch keeps a pass safe when a task re-enters the message loop (a modal loop
  // dispatches the next wake-up while this pass still runs).
  std::vector<Task> batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(tasks_);
    wakeRequested_ = false;
  }
  for (Task& task : batch) task();
  return batch.size();
}

}  // namespace ta
