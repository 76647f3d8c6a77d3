// Small helpers shared by the benchmark programs: medians and the one-line rows that
// bench/run.sh gathers into its table. Portable.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace ta::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The median of the samples (the mean of the middle two for an even count); 0 when empty.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double minOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double maxOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// One row of the result table: what was measured, the subject's figure, the floor's figure
// (or "-"), the ratio or figure the goal is about, the goal, and whether the goal was met.
// run.sh picks these lines out of each program's output.
inline void printRow(const std::string& what, const std::string& subject, const std::string& floor,
                     const std::string& figure, const std::string& goal, bool met) {
  // A row without a goal ("-") only informs and has no verdict.
  const char* verdict = goal == "-" ? "-" : met ? "met" : "MISSED";
  std::printf("ROW|%s|%s|%s|%s|%s|%s\n", what.c_str(), subject.c_str(), floor.c_str(),
              figure.c_str(), goal.c_str(), verdict);
  std::fflush(stdout);
}

inline std::string fmt(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace ta::bench
