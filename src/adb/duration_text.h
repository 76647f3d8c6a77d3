// Durations as the user reads them in time-out errors.
#pragma once

#include <chrono>
#include <string>

namespace ta {

// Hours, minutes and seconds, each with its unit letter. Leading zero units are left out, but
// once a unit is written the smaller ones follow: 10s, 1m30s, 10m0s, 1h0m0s.
std::string formatDuration(std::chrono::seconds d);

}  // namespace ta
