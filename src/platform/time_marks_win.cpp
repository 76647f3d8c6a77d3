// Compiled only into the benchmark's builds (TA_TIME_MARKS): see time_marks.h.
#include "platform/time_marks.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

#include "platform/newer_windows_win.h"

namespace ta::marks {
namespace {

struct Mark {
  const char* name;
  long long time;  // 100 ns units, as FILETIME
};

constexpr int kMaxMarks = 64;
std::mutex lock;
Mark marks[kMaxMarks];
int count = 0;

long long asInteger(FILETIME t) {
  return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                t.dwLowDateTime);
}

long long now() { return asInteger(systemTimeNow()); }

// The earliest code of ours that runs: the first of the static initialisers, after the loader
// has mapped the program and its imports and the C runtime has started.
__attribute__((constructor(101))) void markRuntimeStart() { mark("C runtime start"); }

}  // namespace

void mark(const char* name) {
  const long long t = now();
  const std::lock_guard hold(lock);
  if (count < kMaxMarks) marks[count++] = {name, t};
}

void report() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  // The processor time the process has had so far, beside the wall-clock marks.
  char cpu[64];
  const int cpuLen = std::snprintf(cpu, sizeof cpu, "CPU|%.1f\n",
                                   static_cast<double>(asInteger(kernel) + asInteger(user)) / 1e4);
  DWORD written = 0;
  if (cpuLen > 0) WriteFile(out, cpu, static_cast<DWORD>(cpuLen), &written, nullptr);
  const std::lock_guard hold(lock);
  for (int i = 0; i < count; ++i) {
    char line[128];
    const int len = std::snprintf(line, sizeof line, "MARK|%s|%.2f\n", marks[i].name,
                                  static_cast<double>(marks[i].time - asInteger(created)) / 1e4);
    if (len > 0) WriteFile(out, line, static_cast<DWORD>(len), &written, nullptr);
  }
}

}  // namespace ta::marks
