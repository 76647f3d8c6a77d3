// A simulated head unit behind an adb-like command line, for the simulation and the
// end-to-end tests. Portable; the program in sim_adb_main.cpp puts it behind "adb.exe".
//
// The unit is configured by "sim_unit.conf" beside the program (key=value lines):
//   devices=one|two|none|unauthorized|offline|authorizing|connecting
//                                                what `adb devices` lists (default one); several,
//                                                separated by commas, are listed in turn by
//                                                successive calls, the last for good: a unit
//                                                that comes up as adb's server starts is
//                                                "offline,one", one that asks for permission
//                                                "authorizing,unauthorized"
//   serial=R58N12ABCDE                           the first unit's serial
//   android_id=0123456789abcdef                  what `settings get secure android_id` answers
//   hang=devices|android_id|install|uninstall|shell   that command never answers
//   fail=install|uninstall|shell                 that command reports a failure
//   fail_text=adb: failed\x00 here              ...with this text on its error output instead
//                                                ("\xHH" is the byte HH, "\\" a backslash)
// Its state (installed packages, settings) lives in "sim_unit_state.json" beside it, and every
// command line it receives is added to "sim_unit_calls.jsonl" (one JSON array of the arguments,
// in UTF-8, per line).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ta::sim {

struct UnitConfig {
  std::string devices = "one";
  std::string serial = "R58N12ABCDE";
  std::string secondSerial = "emulator-5554";
  std::string androidID = "0123456789abcdef";
  std::string hang;
  std::string fail;
  std::string failText;  // empty: the command's own failure text
};

struct UnitState {
  bool serverStarted = false;
  int devicesListed = 0;  // how often `adb devices` has answered
  std::set<std::string> packages;
  std::map<std::string, std::string> settings;  // "namespace/key" -> value
};

struct Answer {
  std::string out;
  std::string err;
  int exitCode = 0;
  bool hang = false;  // the command never returns (the caller sleeps)
};

UnitConfig parseConfig(const std::string& text);
UnitState parseState(const std::string& json);
std::string stateToJSON(const UnitState& state);

// Runs one adb command line against the unit; changes `state` as a real unit would.
// `readFile` returns a file's content, or false when it cannot be read.
Answer runCommand(const UnitConfig& config, UnitState& state, const std::vector<std::string>& args,
                  bool (*readFile)(const std::string& path, std::string& content));

}  // namespace ta::sim
