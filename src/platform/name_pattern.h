// File names against the program's name patterns. Portable.
#pragma once

#include <string_view>

namespace ta {

// True when the whole of `name` matches `pattern`, in which one "*" stands for any run of
// characters (none included) and every other byte stands for itself, letter case included:
// "act_*.apk" matches "act_k3x9.apk" but not "ACT_K3X9.APK", "act_k3x9.apk.bak" or
// "xact_k3x9.apk". The names the program makes from a pattern are matched exactly so.
bool matchesNamePattern(std::string_view name, std::string_view pattern);

}  // namespace ta
