// The adb commands the double answers as adb would, from answers given in its environment.
// Portable; adb_double_win.cpp puts it behind the program. New commands (a simulated unit's
// install and uninstall, a state file) are added here as further cases of answerAsADB.
#pragma once

#include <string>
#include <vector>

namespace ta::adb_double {

struct UnitAnswers {
  // One attached unit per line: its serial, a tab, its state ("device", "offline", ...).
  std::string devices;
  // What "settings get secure android_id" prints; adb's word for "none" by default.
  std::string androidID = "null";
};

struct Answer {
  std::string out;
  std::string err;
  int exitCode = 0;
};

Answer answerAsADB(const UnitAnswers& unit, const std::vector<std::string>& args);

}  // namespace ta::adb_double
