// The Windows headers the program's code includes, for the import check (check_import_age.py),
// which preprocesses this file for Windows 7 and for Windows 10 and compares the functions
// declared. Keep it to the system headers src/ includes.
// winsock2.h first: windows.h without WIN32_LEAN_AND_MEAN would bring the old winsock.h.
#include <winsock2.h>

#include <windows.h>
#include <ws2ipdef.h>
#include <ws2tcpip.h>

#include <cfgmgr32.h>
#include <commctrl.h>
#include <iphlpapi.h>
#include <oleacc.h>
#include <sddl.h>
#include <setupapi.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <unknwn.h>
#include <winhttp.h>

// The C runtime's functions that msvcrt.dll exports.
#include <ctype.h>
#include <io.h>
#include <locale.h>
#include <process.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>
#include <wctype.h>
