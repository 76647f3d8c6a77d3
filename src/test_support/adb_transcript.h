// One call of Google's real adb as sim/capture_adb_texts.py recorded it (adb29_failures.h,
// adb34_failures.h): its arguments, exit status, and standard output and error exactly.
#pragma once

namespace ta::test {

struct ADBTranscript {
  const char* name;
  const char* args;
  int exitStatus;
  const char* out;
  const char* err;
};

}  // namespace ta::test
