// Windows code may include Windows headers: the check must let these pass.
#include "low/thing_win.h"

#include <shellapi.h>

#include "thing_win.h"
