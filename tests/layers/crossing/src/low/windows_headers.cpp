// A portable file that includes Windows headers by several names: the check must name each one.
#include <Windows.h>
#include <commctrl.h>
#include <io.h>
#include <shellapi.h>
#include <unistd.h>
#include <windows.h>
#include <winhttp.h>
#include <winternl.h>
#include "low/thing_win.h"
#include "thing_win.h"
#include "windows.h"
