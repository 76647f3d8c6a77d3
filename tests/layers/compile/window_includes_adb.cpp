// The window builds on the model and the platform, not on adb, a subsystem beside it: this must
// not compile.
#include "adb/run_adb.h"
