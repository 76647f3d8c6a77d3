#include "platform/background.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace ta {
namespace {

void startStdThread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

std::atomic<ThreadStarter> gStarter{startStdThread};

}  // namespace

Status runInBackground(std::function<void()> work) {
  try {
    gStarter.load()(work);
  } catch (const std::system_error&) {
    work();
  }
  return {};
}

ThreadStarter setThreadStarter(ThreadStarter starter) { return gStarter.exchange(starter); }

}  // namespace ta
