// A fixture for the tests of work that reports through the model: it attaches a recording view,
// and sets English and no identified unit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/device_state.h"
#include "model/lang.h"
#include "model/ui.h"
#include "test_support/fake_view.h"

namespace ta::test {

// Attaches a fresh FakeView, English, no identified unit. The log book is process-wide and keeps
// growing, so tests read the view's own lines and events.
class UiTest : public ::testing::Test {
 protected:
  FakeView view;

  void SetUp() override {
    ui::attach(&view, [] { return true; });
    ui::runPosted();
    curLang.store(&langs[0]);
    startAfresh();
  }

  // A fresh view, and `known` as the unit identified so far (none by default): the start of each
  // case of a table.
  void startAfresh(const DeviceIdentity& known = {}) {
    view = FakeView{};
    setIdentifiedDevice(known);
    setDeviceSerial(known.serial);
  }

  void TearDown() override {
    ui::runPosted();
    curLang.store(&langs[0]);
    ui::attach(nullptr, [] { return true; });
  }

  // The view's events since SetUp, log lines without their time stamp and line break.
  std::vector<std::string> events() {
    ui::runPosted();
    std::vector<std::string> out;
    for (const std::string& e : view.events) {
      const size_t close = e.find("] ");
      if (e.rfind("log [", 0) == 0 && close != std::string::npos && e.ends_with("\r\n")) {
        out.push_back("log " + e.substr(close + 2, e.size() - close - 4));
      } else {
        out.push_back(e);
      }
    }
    return out;
  }

  // Runs posted work until `done` holds for the events, or fails after 60 s: the tasks take
  // milliseconds, and the bound only turns a hang into a failure, also on a busy machine.
  void pumpUntil(const std::function<bool(const std::vector<std::string>&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done(events())) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "background task did not finish";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Waits for a handler's task: the last event is the buttons coming back after "buttons 0 0 0".
  void waitForTaskEnd() {
    pumpUntil([](const std::vector<std::string>& ev) {
      return ev.size() > 1 && ev.back().rfind("buttons 1", 0) == 0;
    });
  }
};

}  // namespace ta::test
