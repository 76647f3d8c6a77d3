/*
 * Answers adb command lines from the unit data passed in. A command with -s first has its serial
 * looked up in the same list that "devices" prints, and only a unit in state "device" gets as far
 * as its command. What has no answer here fails with exit code 1.
 */
#include "adb_answers.h"

#include <sstream>

#include "adb_replies.h"

namespace ta::adb_double {
namespace {

// The state the unit is listed in, or "" when it is not listed.
std::string stateOf(const UnitAnswers& unit, const std::string& serial) {
  std::istringstream lines(unit.devices);
  // The tab ends the serial, so "R7" does not match the line "R7N6", tab, "device".
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(serial + "\t")) return line.substr(serial.size() + 1);
  return "";
}

Answer failure(std::string err) { return Answer{"", std::move(err), 1}; }

}  // namespace

Answer answerAsADB(const UnitAnswers& unit, const std::vector<std::string>& args) {
  using Args = std::vector<std::string>;
  if (args == Args{"devices"}) {
    std::string out = "List of devices attached\n";
    std::istringstream lines(unit.devices);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) out += line + "\n";
    return Answer{out + "\n", "", 0};
  }
  if (args.size() >= 3 && args[0] == "-s") {
    const std::string state = stateOf(unit, args[1]);
    if (state == "offline") return failure(adb_replies::deviceOffline());
    if (state == "unauthorized") return failure(adb_replies::deviceUnauthorized());
    // Also covers the empty state of an unlisted serial.
    if (state != "device") return failure(adb_replies::deviceNotFound(args[1]));
    const Args command(args.begin() + 2, args.end());
    if (command == Args{"shell", "settings", "get", "secure", "android_id"})
      return Answer{unit.androidID + "\n", "", 0};
  }
  // Keeps args[0] below within bounds.
  if (args.empty()) return failure("adb: unknown command\n");
  return failure(adb_replies::unknownCommand(args[0]));
}

}  // namespace ta::adb_double
