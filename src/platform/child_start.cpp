/*
 * Looks a failed start's error up in a fixed list of final ones.
 */
#include "platform/child_start.h"

#include <algorithm>
#include <array>

#include "platform/system_codes.h"

namespace ta {

bool startAgainOutsideGroup(long long error) {
  // An unlisted code means another try: 5 gives true, 2 gives false.
  static constexpr std::array kAboutTheFile{
      code::kFileNotFound,  code::kPathNotFound,        code::kBadFormat,
      code::kBadExeFormat,  code::kInvalidExeSignature, code::kExeMachineTypeMismatch,
      code::kVirusInfected, code::kVirusDeleted,
  };
  return std::find(kAboutTheFile.begin(), kAboutTheFile.end(), error) == kAboutTheFile.end();
}

}  // namespace ta
