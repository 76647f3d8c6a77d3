// While an object of this lives, every new thread of runInBackground fails to start, as when the
// system has no thread to give (std::thread's std::system_error, "resource unavailable").
#pragma once

#include <functional>
#include <system_error>

#include "platform/background.h"

namespace ta::test {

class FailingThreadStarts {
 public:
  FailingThreadStarts() : previous_(setThreadStarter(&fail)) {}
  ~FailingThreadStarts() { setThreadStarter(previous_); }
  FailingThreadStarts(const FailingThreadStarts&) = delete;
  FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;

  // What the program reports for such a start.
  static std::string reason() {
    return std::make_error_code(std::errc::resource_unavailable_try_again).message();
  }

 private:
  static void fail(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  ThreadStarter previous_;
};

}  // namespace ta::test
