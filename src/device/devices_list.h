// Reading the answer of `adb devices`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ta {

// The serial of the first unit that adb lists as ready ("SERIAL<tab>device"), with surrounding
// white space removed; nullopt when there is none. Header, blank lines, adb's own notices,
// units in other states (unauthorized, offline) and lines with more than one tab are skipped.
std::optional<std::string> firstReadySerial(std::string_view devicesOutput);

}  // namespace ta
