// A scripted stand-in for adb, for the tests of the code that takes a RunADB.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adb/run_adb.h"

namespace ta::test {

// Answers adb calls from a script, in order, and records every call. Shared with background
// threads through a shared_ptr, so a late call never outlives it.
class ScriptedADB {
 public:
  struct Call {
    std::chrono::seconds limit;
    std::vector<std::string> args;
  };

  explicit ScriptedADB(std::vector<Result<std::string>> answers = {})
      : state_(std::make_shared<State>()) {
    state_->answers = std::move(answers);
  }

  RunADB runner() const {
    return [state = state_](std::chrono::seconds limit, const std::vector<std::string>& args) {
      std::lock_guard lock(state->mu);
      state->calls.push_back({limit, args});
      if (state->next == state->answers.size()) return Result<std::string>(Error{"unscripted"});
      return state->answers[state->next++];
    };
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(state_->mu);
    return state_->calls;
  }

  std::vector<std::vector<std::string>> argLists() const {
    std::vector<std::vector<std::string>> out;
    for (const Call& c : calls()) out.push_back(c.args);
    return out;
  }

 private:
  struct State {
    std::mutex mu;
    std::vector<Result<std::string>> answers;
    size_t next = 0;
    std::vector<Call> calls;
  };
  std::shared_ptr<State> state_;
};

}  // namespace ta::test
