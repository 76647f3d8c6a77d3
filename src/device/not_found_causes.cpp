#include "device/not_found_causes.h"

#include <algorithm>
#include <string>

#include "model/text_format.h"
#include "platform/text.h"

namespace ta {
namespace {

void addOnce(std::vector<std::string>& list, const std::string& item) {
  const auto same = [&](const std::string& seen) { return equalFoldASCII(seen, item); };
  if (std::none_of(list.begin(), list.end(), same)) list.push_back(item);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// "VID_2207 PID_0006, ..." of the debugging interfaces that have no working driver.
std::string driverlessInterfaces(const SystemLook& look) {
  std::vector<std::string> named;
  for (const DebugInterface& i : look.interfaces)
    if (i.protocol == kADBProtocol && !i.driverWorks)
      addOnce(named, "VID_" + i.vid + " PID_" + i.pid);
  return joined(named);
}

std::string otherADBs(const SystemLook& look) {
  std::vector<std::string> others;
  for (const std::string& path : look.adbProcesses)
    if (look.ownADB.empty() || !equalFoldASCII(path, look.ownADB)) addOnce(others, path);
  return joined(others);
}

bool inBootLoader(const SystemLook& look) {
  return std::any_of(look.interfaces.begin(), look.interfaces.end(),
                     [](const DebugInterface& i) { return i.protocol == kBootLoaderProtocol; });
}

}  // namespace

std::vector<Render> notFoundCauseLines(const SystemLook& look) {
  std::vector<Render> lines;
  if (const std::string named = driverlessInterfaces(look); !named.empty())
    lines.push_back([named](const Lang& l) { return formatText(l.DevNoDriver, {named}); });
  if (const std::string paths = otherADBs(look); !paths.empty())
    lines.push_back([paths](const Lang& l) { return formatText(l.DevOtherADB, {paths}); });
  if (inBootLoader(look))
    lines.push_back([](const Lang& l) { return std::string(l.DevBootLoader); });
  return lines;
}

}  // namespace ta
