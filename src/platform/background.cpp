#include "platform/background.h"

#include <system_error>
#include <thread>
#include <utility>

namespace ta {

void runInBackground(std::function<void()> work) {
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();
  }
}

}  // namespace ta
