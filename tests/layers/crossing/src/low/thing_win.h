// Windows code may include Windows headers: the check must let these pass.
#pragma once

#include <commctrl.h>
#include <windows.h>
#include <winhttp.h>

#include "low/low.h"
