// Time marks of the start-up, for the benchmark's build only. With TA_TIME_MARKS defined (the
// CMake option of that name, which bench/run.sh sets in a build of its own) TA_MARK records the
// time since the process was created under a name, and TA_MARKS_REPORT writes every mark so far
// to the standard output handle the process was given, one "MARK|<name>|<ms>" line each, after a
// "CPU|<ms>" line with the processor time the process has had. In every
// other build both expand to nothing, so the shipped program records, reads and writes nothing.
#pragma once

#ifdef TA_TIME_MARKS

namespace ta::marks {
inline constexpr bool kOn = true;
void mark(const char* name);  // any thread; the first 64 marks are kept
void report();                // writes the marks so far
}  // namespace ta::marks

#define TA_MARK(name) ::ta::marks::mark(name)
#define TA_MARKS_REPORT() ::ta::marks::report()

#else

namespace ta::marks {
inline constexpr bool kOn = false;
}

#define TA_MARK(name) static_cast<void>(0)
#define TA_MARKS_REPORT() static_cast<void>(0)

#endif
