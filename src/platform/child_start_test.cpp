#include "platform/child_start.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

// A start that failed is tried again outside the group unless its error is about the program's
// file; the errors a refused group gives (the system's own numbers) are among those tried again.
TEST(ChildStart, OnlyAFailureAboutTheProgramsFileIsFinalAtOnce) {
  struct Case {
    long long error;
    bool again;
    const char* what;
  };
  const Case cases[] = {
      {2, false, "ERROR_FILE_NOT_FOUND"},
      {3, false, "ERROR_PATH_NOT_FOUND"},
      {11, false, "ERROR_BAD_FORMAT"},
      {193, false, "ERROR_BAD_EXE_FORMAT"},
      {191, false, "ERROR_INVALID_EXE_SIGNATURE"},
      {216, false, "ERROR_EXE_MACHINE_TYPE_MISMATCH"},
      {225, false, "ERROR_VIRUS_INFECTED"},
      {226, false, "ERROR_VIRUS_DELETED"},
      {5, true, "ERROR_ACCESS_DENIED: a group refused, or a scanner that blocks the program"},
      {6, true, "ERROR_INVALID_HANDLE: a group handle the system does not take"},
      {87, true, "ERROR_INVALID_PARAMETER"},
      {1816, true, "ERROR_NOT_ENOUGH_QUOTA: the group's process limit"},
      {50, true, "ERROR_NOT_SUPPORTED"},
      {1450, true, "ERROR_NO_SYSTEM_RESOURCES"},
  };
  for (const Case& c : cases) EXPECT_EQ(startAgainOutsideGroup(c.error), c.again) << c.what;
}

}  // namespace
}  // namespace ta
