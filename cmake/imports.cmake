# The DLLs a program of ours may import, as regular expressions matched against the whole
# lower-case name: Windows' own DLLs and nothing else (the C++ runtime is linked statically).
# Read by tests/dll_planting/check_imports.cmake, which the build's test and bench/run.sh run.
set(TA_SYSTEM_DLLS
    "kernel32\\.dll" "user32\\.dll" "gdi32\\.dll" "comctl32\\.dll" "winhttp\\.dll"
    "uxtheme\\.dll" "advapi32\\.dll" "shell32\\.dll" "ole32\\.dll" "msvcrt\\.dll"
    "api-ms-win-.*" "ws2_32\\.dll" "bcrypt\\.dll" "shlwapi\\.dll" "comdlg32\\.dll"
    "imm32\\.dll" "rpcrt4\\.dll" "oleaut32\\.dll" "version\\.dll" "userenv\\.dll"
    "secur32\\.dll" "crypt32\\.dll" "setupapi\\.dll" "cfgmgr32\\.dll" "iphlpapi\\.dll")

# The system DLLs the program only delay-loads, after restricting the DLL search to System32
# (see cmake/targets.cmake): each has its functions in cmake/delayload/<name>.def.
set(TA_DELAYLOADED_DLLS winhttp comctl32 user32 gdi32 setupapi cfgmgr32 iphlpapi)
