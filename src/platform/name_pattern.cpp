/*
 * Splits the pattern at its first star; a second one would have to match literally.
 */
#include "platform/name_pattern.h"

namespace ta {

bool matchesNamePattern(std::string_view name, std::string_view pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string_view::npos) return name == pattern;
  const std::string_view head = pattern.substr(0, star), tail = pattern.substr(star + 1);
  // Head and tail may not overlap: "act_apk" has 7 characters, "act_*.apk" needs 8.
  return name.size() >= head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail);
}

}  // namespace ta
