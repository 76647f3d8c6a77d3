#include "adb/duration_text.h"

namespace ta {

std::string formatDuration(std::chrono::seconds d) {
  // Work on the magnitude as unsigned so the most negative count cannot overflow.
  const long long count = d.count();
  unsigned long long total = count < 0 ? 0ULL - static_cast<unsigned long long>(count)
                                       : static_cast<unsigned long long>(count);
  const unsigned long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  std::string out = count < 0 ? "-" : "";
  if (hours > 0) out += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
  out += std::to_string(seconds) + "s";
  return out;
}

}  // namespace ta
