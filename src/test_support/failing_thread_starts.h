// While an object of this lives, every new thread of runInBackground fails to start, as when the
// system has no thread to give (std::thread's std::system_error, "resource unavailable").
#pragma once

#include <functional>
#include <string>
#include <system_error>

#include "model/lang.h"
#include "model/text_format.h"
#include "platform/background.h"

namespace ta::test {

class FailingThreadStarts {
 public:
  FailingThreadStarts() : previous_(setThreadStarter(&fail)) {}
  ~FailingThreadStarts() { setThreadStarter(previous_); }
  FailingThreadStarts(const FailingThreadStarts&) = delete;
  FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;

  // What the program reports for such a start: the system's reason, and the log line in `lang`.
  static std::string reason() {
    return std::make_error_code(std::errc::resource_unavailable_try_again).message();
  }
  static std::string logLine(const Lang& lang) { return formatText(lang.TaskErr, {reason()}); }

 private:
  static void fail(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  ThreadStarter previous_;
};

}  // namespace ta::test
