// A View that records what the window would show, for tests of the posting rule and the flows.
#pragma once

#include <string>
#include <vector>

#include "model/ui.h"

namespace ta::test {

class FakeView : public View {
 public:
  std::vector<std::string> events;
  std::vector<std::string> logLines;
  std::vector<std::string> announced;  // in the order said
  std::vector<std::string> taskbar;    // "mode done/total", as shown
  std::string idField;
  std::string statusText;
  int statusR = -1, statusG = -1, statusB = -1;
  bool connect = true, install = false, remove = false;
  int progressUpper = 100, progressPos = 0;

  // A test's view lives on its stack: never leave it attached after the test.
  ~FakeView() override {
    if (ui::view() == this) ui::attach(nullptr, [] { return true; });
  }

  void setButtons(bool c, bool i, bool r) override {
    connect = c, install = i, remove = r;
    events.push_back("buttons " + std::to_string(c) + " " + std::to_string(i) + " " +
                     std::to_string(r));
  }
  void setStatus(Colour dot, const std::string& text) override {
    statusR = dot.r, statusG = dot.g, statusB = dot.b, statusText = text;
    events.push_back("status " + std::to_string(dot.r) + "," + std::to_string(dot.g) + "," +
                     std::to_string(dot.b) + " " + text);
  }
  void setAndroidIDField(const std::string& text) override {
    idField = text;
    events.push_back("id " + text);
  }
  void setProgressRange(int upper) override {
    progressUpper = upper;
    events.push_back("range " + std::to_string(upper));
  }
  void setProgressPos(int pos) override {
    progressPos = pos;
    events.push_back("pos " + std::to_string(pos));
  }
  void appendLog(const std::string& line) override {
    logLines.push_back(line);
    events.push_back("log " + line);
  }
  void replaceLog(const std::string& text) override { events.push_back("replace " + text); }
  void announce(const std::string& text) override {
    announced.push_back(text);  // apart from events: what the window shows is told there
  }
  void showWork(const TaskbarProgress& p) override {
    static const char* const modes[] = {"none", "indeterminate", "normal", "error"};
    taskbar.push_back(std::string(modes[static_cast<int>(p.mode)]) + " " + std::to_string(p.done) +
                      "/" + std::to_string(p.total));
  }

  // The text of the log lines added since this view was attached, without time stamps.
  std::vector<std::string> logTexts() const {
    std::vector<std::string> out;
    for (const std::string& l : logLines) {
      const size_t close = l.find("] ");
      out.push_back(l.substr(close + 2, l.size() - close - 4));
    }
    return out;
  }
};

}  // namespace ta::test
