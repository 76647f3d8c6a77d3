// The import check's own test: a program that imports two functions Windows 7 SP1 lacks, one
// that the headers declare without a version guard (GetSystemTimePreciseAsFileTime, Windows 8,
// known from newer_than_headers_say.txt) and one they declare for Windows 8 and later only
// (GetCurrentThreadStackLimits). It is never run.
#include <windows.h>

int main() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<int>(now.dwLowDateTime + low + high);
}
