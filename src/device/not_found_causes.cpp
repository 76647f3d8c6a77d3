/*
 * Turns a SystemLook and adb's answer into log lines, one for each cause found. notFoundCauseLines
 * gathers the facts through the helpers and returns callables instead of text, so the language is
 * chosen only when a line is rendered. Those callables capture copies of what they name, and so
 * stay valid after the look is gone.
 */
#include "device/not_found_causes.h"

#include <algorithm>
#include <string>

#include "model/text_format.h"
#include "platform/text.h"

namespace ta {
namespace {

// Keeps the first spelling and the order of arrival. Case is ignored for ASCII letters, so two
// paths that differ only in case are named once.
void addOnce(std::vector<std::string>& list, const std::string& item) {
  const auto same = [&](const std::string& seen) { return equalFoldASCII(seen, item); };
  if (std::none_of(list.begin(), list.end(), same)) list.push_back(item);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// "VID_2207 PID_0006, ..." of the debugging interfaces whose driver works (or does not).
std::string debugInterfaces(const SystemLook& look, bool driverWorks) {
  std::vector<std::string> named;
  for (const DebugInterface& i : look.interfaces)
    if (i.protocol == kADBProtocol && i.driverWorks == driverWorks)
      addOnce(named, "VID_" + i.vid + " PID_" + i.pid);
  return joined(named);
}

std::vector<ADBProcess> rivals(const SystemLook& look, ADBAnswer answer) {
  std::vector<ADBProcess> found;
  for (const ADBProcess& p : look.adbProcesses)
    if (isRivalADB(p, answer)) found.push_back(p);
  return found;
}

// Full paths, each once; a process that could not be looked at by its name and process ID.
std::string namedRivals(const std::vector<ADBProcess>& processes, const Lang& l) {
  std::vector<std::string> named;
  for (const ADBProcess& p : processes) addOnce(named, describeADBProcess(p, l));
  return joined(named);
}

// Ignores driverWorks: a boot loader interface without a driver yields only the restart line,
// because debugInterfaces skips its protocol.
bool inBootLoader(const SystemLook& look) {
  return std::any_of(look.interfaces.begin(), look.interfaces.end(),
                     [](const DebugInterface& i) { return i.protocol == kBootLoaderProtocol; });
}

}  // namespace

std::string describeADBProcess(const ADBProcess& process, const Lang& l) {
  if (!process.path.empty()) return process.path;
  return formatText(l.DevADBProcess, {process.name, static_cast<int64_t>(process.pid)});
}

bool isRivalADB(const ADBProcess& process, ADBAnswer answer) {
  // Must come before the port test, or the program's own server holding the port would be named as
  // a rival whenever adb failed.
  if (process.ownADBFile) return false;
  if (process.holdsADBPort || process.clientOfADBPort) return answer == ADBAnswer::Failed;
  return true;
}

std::vector<Render> notFoundCauseLines(const SystemLook& look, ADBAnswer answer) {
  std::vector<Render> lines;
  if (const std::string named = debugInterfaces(look, false); !named.empty())
    lines.push_back([named](const Lang& l) { return formatText(l.DevNoDriver, {named}); });
  // Kept in a variable because the last cause below also depends on there being no rival.
  const std::vector<ADBProcess> others = rivals(look, answer);
  if (!others.empty())
    lines.push_back(
        [others](const Lang& l) { return formatText(l.DevOtherADB, {namedRivals(others, l)}); });
  if (inBootLoader(look))
    lines.push_back([](const Lang& l) { return std::string(l.DevBootLoader); });
  if (const std::string named = debugInterfaces(look, true);
      !named.empty() && others.empty() && answer == ADBAnswer::ListedNoUnit)
    lines.push_back([named](const Lang& l) { return formatText(l.DevDriverNoUnit, {named}); });
  return lines;
}

}  // namespace ta
