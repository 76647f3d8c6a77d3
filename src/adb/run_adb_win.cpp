#include "adb/adb.h"
#include "adb/run_program_win.h"

namespace ta {

Result<std::string> runADB(std::chrono::seconds limit, const std::vector<std::string>& args) {
  // A failed set-up comes back unchanged, and no process is started.
  Result<std::string> adb = ensureADB();
  if (!adb) return adb.error();
  return runProgram(adb.value(), limit, args);
}

}  // namespace ta
