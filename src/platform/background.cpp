/*
 * Hands work to a detached thread through a replaceable starter held in an atomic, and turns a
 * failed start into a returned error.
 */
#include "platform/background.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace ta {
namespace {

void startStdThread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

std::atomic<ThreadStarter> gStarter{startStdThread};

}  // namespace

Status runInBackground(std::function<void()> work) {
  // The catches cover only the start: under startStdThread, an exception escaping `work` on its
  // own thread ends the process.
  try {
    gStarter.load()(std::move(work));
  } catch (const std::system_error& e) {
    return Error{e.code().message(), Fault::TaskNotStarted, e.code().value()};
  } catch (const std::bad_alloc&) {
    return Error{"not enough memory", Fault::OutOfMemory};
  }
  return {};
}

ThreadStarter setThreadStarter(ThreadStarter starter) { return gStarter.exchange(starter); }

}  // namespace ta
