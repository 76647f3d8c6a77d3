// What Google's newest adb client (Platform-Tools 35 and later, as Windows users download it)
// writes for each failure, read from its public source: AOSP packages/modules/adb, as mirrored
// by GrapheneOS/platform_packages_modules_adb at commit 4d73d56b (May 2026). The client names
// itself by its file name ("adb.exe: ") in error_exit (client/adb_client.cpp); the sync client
// keeps the fixed "adb: error: " (client/file_sync_client.cpp). Paths and serials are examples.
#pragma once

namespace ta::test {

struct ADBWords {
  const char* name;
  const char* err;     // standard error as the client writes it
  const char* source;  // where the words come from
};

inline constexpr ADBWords kNewestADBWords[] = {
    {"gone_before_a_request", "adb.exe: device 'R58M1234' not found\n",
     "transport.cpp: \"device '%s' not found\"; commandline.cpp adb_get_feature_set_or_die: "
     "error_exit(\"%s\")"},
    {"no_unit", "adb.exe: no devices/emulators found\n",
     "transport.cpp: \"no devices/emulators found\"; error_exit"},
    {"offline", "adb.exe: device offline\n", "transport.cpp: \"device offline\"; error_exit"},
    {"offline_no_transport", "error: device offline (no transport)\n",
     "sockets.cpp: SendFail(\"device offline (no transport)\"); commandline.cpp: \"error: %s\""},
    {"still_authorizing", "adb.exe: device still authorizing\n",
     "transport.cpp: \"device still authorizing\"; error_exit"},
    {"unauthorized",
     "adb.exe: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb "
     "kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your "
     "device.\n",
     "transport.cpp: kCsUnauthorized; error_exit"},
    {"gone_between_requests", "adb.exe: connect error for write: device 'R58M1234' not found\n",
     "client/adb_install.cpp install_app_streamed: error_exit(\"connect error for write: %s\")"},
    {"gone_during_the_copy",
     "adb.exe: failed to install: copy_to_file: C:\\Users\\Ann\\AppData\\Local\\Temp\\act_1.apk: "
     "Broken pipe\n",
     "client/adb_install.cpp install_app_streamed: perror_exit(\"failed to install: "
     "copy_to_file: %s\")"},
    {"push_install_gone", "adb: error: failed to get feature set: device 'R58M1234' not found\n",
     "client/file_sync_client.cpp SyncConnection: Error(\"failed to get feature set: %s\") with "
     "its prefix \"adb: error: \""},
    {"refused",
     "adb.exe: failed to install C:\\T\\act_1.apk: Failure [INSTALL_FAILED_VERIFICATION_FAILURE]\n",
     "client/adb_install.cpp install_app_streamed: error_exit(\"failed to install %s: %s\")"},
    {"server_cannot_start",
     "* daemon not running; starting now at tcp:5037\ncould not read ok from ADB Server\n* failed "
     "to start daemon\nadb.exe: cannot connect to daemon\n",
     "client/adb_client.cpp __adb_check_server_version: \"* failed to start daemon\", error "
     "\"cannot connect to daemon\"; adb.cpp launch_server (Windows): \"could not read ok from ADB "
     "Server\""},
};

}  // namespace ta::test
