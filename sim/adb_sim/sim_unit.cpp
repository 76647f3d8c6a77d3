/*
 * Answers adb command lines from a fixed configuration and a state that the caller keeps between
 * calls. runCommand handles `devices` itself, expects the form "-s SERIAL VERB ..." for everything
 * else, and checks the unit as last listed before it applies a configured hang or failure and
 * passes the words on. The handlers change the state in place, so an answer depends on the
 * commands before it. Files are read only through `readFile`, and a hang is just a flag in the
 * Answer, which leaves the waiting to the caller.
 */
#include "sim_unit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "adb_replies.h"

namespace ta::sim {
namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  // The size is compared first, since the subtraction would wrap around for a string shorter than
  // the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Answer fail(std::string err, int code = 1) { return {"", std::move(err), code, false}; }

// "\xHH" becomes the byte HH and "\\" one backslash; anything else stays as written.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The pair is tested first and consumed whole, so "\\x41" gives a backslash followed by x41
    // and not a backslash and "A".
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      // Both digits were checked above, so stoi cannot throw; "00" becomes a zero byte that the
      // string keeps.
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The package named in a simulated component ("package=..." on one of its first lines).
std::string packageOf(const std::string& apk) {
  const size_t at = apk.find("package=");
  // No marker, or one beyond the first 256 bytes, gives an empty name, which install reports as an
  // invalid package.
  if (at == std::string::npos || at > 256) return "";
  const size_t end = apk.find('\n', at);
  // 8 is the length of "package=". In "PK\npackage=com.x.wifi\n" the marker is at 3 and the line
  // ends at 21, so 21 - 3 - 8 = 10 characters are taken.
  return apk.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
}

// What the units are at the `listed`th `adb devices` (0 for the first): the entry of that call in
// the configuration's list, or its last entry once the list is used up.
std::string unitsAt(const UnitConfig& c, int listed) {
  std::vector<std::string> stages;
  std::istringstream in(c.devices);
  for (std::string stage; std::getline(in, stage, ',');) stages.push_back(stage);
  if (stages.empty()) return "";
  // Clamped at both ends: with "offline,one", 0 gives "offline", 1 and every later call give
  // "one", and a negative index gives "offline".
  return stages[std::min(static_cast<size_t>(std::max(listed, 0)), stages.size() - 1)];
}

// The units as adb knows them now: as the last `adb devices` listed them.
std::string unitsNow(const UnitConfig& c, const UnitState& state) {
  // devicesListed already counts the last listing, hence the - 1. Before any listing this is -1,
  // which unitsAt clamps to the first stage.
  return unitsAt(c, state.devicesListed - 1);
}

Answer devices(const UnitConfig& c, UnitState& state) {
  Answer a;
  // The daemon's messages come once per saved state, on standard error, so they do not mix with
  // the list.
  if (!state.serverStarted) {
    a.err = "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n";
    state.serverStarted = true;
  }
  // The increment comes after the lookup, so the first call uses stage 0 and unitsNow then finds
  // that same stage.
  const std::string units = unitsAt(c, state.devicesListed++);
  a.out = "List of devices attached\r\n";
  if (units == "one") a.out += c.serial + "\tdevice\r\n";
  if (units == "two") a.out += c.serial + "\tdevice\r\n" + c.secondSerial + "\tdevice\r\n";
  for (const char* waiting : {"unauthorized", "offline", "authorizing", "connecting"})
    if (units == waiting) a.out += c.serial + "\t" + waiting + "\r\n";
  a.out += "\r\n";
  return a;
}

Answer install(const UnitConfig& c, UnitState& state, const std::vector<std::string>& words,
               bool (*readFile)(const std::string&, std::string&)) {
  bool replace = false;
  std::string file;
  // words[0] is the verb itself. Options other than -r are accepted and ignored; a second file
  // name is an error.
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "-r")
      replace = true;
    else if (!words[i].empty() && words[i][0] == '-')
      continue;
    else if (file.empty())
      file = words[i];
    else
      return fail("adb: too many files for install\n");
  }
  if (file.empty()) return fail("adb: install requires an apk argument\n");
  std::string content;
  if (!readFile(file, content))
    return {"Performing Streamed Install\n",
            "adb: failed to stat " + file + ": No such file or directory\n", 1, false};
  if (!endsWith(file, ".apk")) return fail("adb: need APK file on command line\n");
  // Reached with fail=install only when no fail_text is set, because runCommand answers that case
  // before calling here.
  const std::string pkg = packageOf(content);
  if (c.fail == "install" || pkg.empty())
    return {"Performing Streamed Install\n",
            "adb: failed to install " + file +
                ": Failure [INSTALL_FAILED_INVALID_APK: Failed to parse package]\n",
            1, false};
  if (state.packages.count(pkg) && !replace)
    return {"Performing Streamed Install\n",
            "adb: failed to install " + file +
                ": Failure [INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install " + pkg +
                " without first uninstalling.]\n",
            1, false};
  state.packages.insert(pkg);
  return {"Performing Streamed Install\nSuccess\n", "", 0, false};
}

// w[0] is "shell", so the device's own command starts at w[1]. Words beyond those a branch looks
// at are ignored.
Answer shell(const UnitConfig& c, UnitState& state, const std::vector<std::string>& w) {
  if (c.fail == "shell") return fail("/system/bin/sh: simulated failure\n");
  if (w.size() >= 5 && w[1] == "settings" && w[2] == "get") {
    // Taken from the configuration before the stored settings are searched, so a `settings put
    // secure android_id` does not change this answer.
    if (w[3] == "secure" && w[4] == "android_id") return {c.androidID + "\n", "", 0, false};
    const auto it = state.settings.find(w[3] + "/" + w[4]);
    // A key that was never put answers "null" with exit status 0, not an error.
    return {(it == state.settings.end() ? "null" : it->second) + "\n", "", 0, false};
  }
  if (w.size() >= 6 && w[1] == "settings" && w[2] == "put") {
    state.settings[w[3] + "/" + w[4]] = w[5];
    return {};
  }
  if (w.size() >= 4 && w[1] == "pm" && w[2] == "list" && w[3] == "packages") {
    Answer a;
    for (const std::string& p : state.packages) a.out += "package:" + p + "\n";
    return a;
  }
  // Succeeds silently whether or not the package is installed, and leaves the state unchanged.
  if (w.size() >= 3 && w[1] == "pm" && (w[2] == "enable" || w[2] == "disable")) return {};
  // 127 is the shell's usual status for a command it cannot find.
  return {
      "",
      "/system/bin/sh: " + (w.size() > 1 ? w[1] : std::string()) + ": inaccessible or not found\n",
      127, false};
}

}  // namespace

UnitConfig parseConfig(const std::string& text) {
  UnitConfig c;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    // An empty line has no "=" and is skipped before line[0] is compared. Only the first "="
    // separates, so a value may contain more of them.
    if (eq == std::string::npos || line[0] == '#') continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "devices")
      c.devices = value;
    else if (key == "serial")
      c.serial = value;
    else if (key == "second_serial")
      c.secondSerial = value;
    else if (key == "android_id")
      c.androidID = value;
    else if (key == "hang")
      c.hang = value;
    else if (key == "fail")
      c.fail = value;
    else if (key == "fail_text")
      c.failText = unescape(value);
  }
  return c;
}

UnitState parseState(const std::string& text) {
  UnitState s;
  // The false turns exceptions off: empty or broken text gives a discarded value, which is not an
  // object, and so the default state.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return s;
  s.serverStarted = j.value("server_started", false);
  s.devicesListed = j.value("devices_listed", 0);
  if (j.contains("packages") && j["packages"].is_array())
    for (const auto& p : j["packages"])
      if (p.is_string()) s.packages.insert(p.get<std::string>());
  if (j.contains("settings") && j["settings"].is_object())
    for (const auto& [k, v] : j["settings"].items())
      if (v.is_string()) s.settings[k] = v.get<std::string>();
  return s;
}

// The keys must match those parseState reads, or the state would be lost between calls.
std::string stateToJSON(const UnitState& s) {
  nlohmann::json j;
  j["server_started"] = s.serverStarted;
  j["devices_listed"] = s.devicesListed;
  j["packages"] = s.packages;
  j["settings"] = s.settings;
  return j.dump(1) + "\n";
}

Answer runCommand(const UnitConfig& c, UnitState& state, const std::vector<std::string>& args,
                  bool (*readFile)(const std::string&, std::string&)) {
  if (args.empty()) return fail("adb: no command given\n");
  if (args[0] == "devices") {
    // Checked before devices() runs, so a hanging listing neither starts the server nor moves on
    // to the next stage.
    if (c.hang == "devices") return {"", "", 0, true};
    return devices(c, state);
  }
  // At least three words are required, so `words` below always has a verb.
  if (args[0] != "-s" || args.size() < 3) return fail(adb_replies::unknownCommand(args[0]));

  const std::string& serial = args[1];
  const std::string units = unitsNow(c, state);
  const bool listed =
      units != "none" && (serial == c.serial || (units == "two" && serial == c.secondSerial));
  if (!listed) return fail(adb_replies::deviceNotFound(serial));
  if (units == "unauthorized") return fail(adb_replies::deviceUnauthorized());
  if (units == "offline") return fail(adb_replies::deviceOffline());
  if (units == "authorizing" || units == "connecting")
    return fail("adb: device still " + units + "\n");

  const std::vector<std::string> words(args.begin() + 2, args.end());
  const std::string& verb = words[0];
  // The android_id query has a hang setting of its own: hang=shell does not stop it, and
  // hang=android_id stops no other shell command.
  const bool isAndroidID = words.size() == 5 && words[0] == "shell" && words[4] == "android_id";
  if ((isAndroidID && c.hang == "android_id") || (!isAndroidID && c.hang == verb))
    return {"", "", 0, true};
  if (verb == c.fail && !c.failText.empty()) return {"", c.failText, 1, false};
  if (verb == "install") return install(c, state, words, readFile);
  if (verb == "uninstall") {
    if (words.size() < 2) return fail("adb: usage: uninstall PACKAGE\n");
    // The last word is taken as the package, so options may stand before it. A configured failure
    // short-circuits the erase and leaves the package installed; otherwise erasing nothing is the
    // failure.
    if (c.fail == "uninstall" || !state.packages.erase(words.back()))
      return {"Failure [DELETE_FAILED_INTERNAL_ERROR]\n", "", 1, false};
    return {"Success\n", "", 0, false};
  }
  if (verb == "shell") return shell(c, state, words);
  return fail(adb_replies::unknownCommand(verb));
}

}  // namespace ta::sim
