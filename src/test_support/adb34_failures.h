// What Google's adb 34 (Debian's 34.0.5-debian) wrote for each failure, captured against the
// simulated units by sim/capture_adb_texts.py: do not edit, capture again.
// The paths are the capture's own; the program names its component files act_*.apk.
#pragma once

#include "test_support/adb_transcript.h"

namespace ta::test {

// clang-format off
inline constexpr ADBTranscript kADB34Transcripts[] = {
    {"no_devices", R"adb(shell true)adb", 1, R"adb()adb", R"adb(* daemon not running; starting now at tcp:15037
* daemon started successfully
adb: no devices/emulators found
)adb"},
    {"device_not_found", R"adb(-s emulator-5598 shell true)adb", 1, R"adb()adb", R"adb(adb: device 'emulator-5598' not found
)adb"},
    {"uninstall_missing", R"adb(-s emulator-5554 uninstall com.tirva.wifi.enabler)adb", 1, R"adb(Failure [DELETE_FAILED_INTERNAL_ERROR]
)adb", R"adb()adb"},
    {"pm_path_missing", R"adb(-s emulator-5554 shell pm path com.tirva.wifi.enabler)adb", 1, R"adb()adb", R"adb()adb"},
    {"install_ok", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 0, R"adb(Performing Streamed Install
Success
)adb", R"adb()adb"},
    {"pm_path_present", R"adb(-s emulator-5554 shell pm path com.tirva.wifi.enabler)adb", 0, R"adb(package:/data/app/com.tirva.wifi.enabler-1/base.apk
)adb", R"adb()adb"},
    {"install_not_apk", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_2.apk)adb", 1, R"adb(Performing Streamed Install
)adb", R"adb(adb: failed to install /tmp/adb-capture/act_2.apk: Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse package]
)adb"},
    {"server_restarted", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 1, R"adb()adb", R"adb(* daemon not running; starting now at tcp:15037
* daemon started successfully
adb: device offline
)adb"},
    {"install_no_room", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 1, R"adb(Performing Streamed Install
)adb", R"adb(adb: failed to install /tmp/adb-capture/act_1.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]
)adb"},
    {"install_downgrade", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 1, R"adb(Performing Streamed Install
)adb", R"adb(adb: failed to install /tmp/adb-capture/act_1.apk: Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 1 is older than current 3]
)adb"},
    {"install_signature", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 1, R"adb(Performing Streamed Install
)adb", R"adb(adb: failed to install /tmp/adb-capture/act_1.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.tirva.wifi.enabler signatures do not match previously installed version; ignoring!]
)adb"},
    {"install_usb_off", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 1, R"adb(Performing Streamed Install
)adb", R"adb(adb: failed to install /tmp/adb-capture/act_1.apk: Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]
)adb"},
    {"settings_denied", R"adb(-s emulator-5554 shell settings put secure tirva_x 1)adb", 255, R"adb()adb", R"adb(Exception occurred while executing 'put':
java.lang.SecurityException: Permission denial: writing to settings requires:android.permission.WRITE_SECURE_SETTINGS
	at com.android.providers.settings.SettingsProvider.enforceWritePermission(SettingsProvider.java:2150)
	at com.android.providers.settings.SettingsProvider.mutateSecureSetting(SettingsProvider.java:1586)
)adb"},
    {"install_cut", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 1, R"adb(Performing Streamed Install
)adb", R"adb(adb: failed to install /tmp/adb-capture/act_1.apk: )adb"},
    {"after_cut", R"adb(-s emulator-5554 shell true)adb", 1, R"adb()adb", R"adb(adb: device 'emulator-5554' not found
)adb"},
    {"offline", R"adb(-s emulator-5554 shell true)adb", 1, R"adb()adb", R"adb(adb: device offline
)adb"},
    {"unauthorized", R"adb(-s emulator-5554 shell true)adb", 1, R"adb()adb", R"adb(adb: device unauthorized.
This adb server's $ADB_VENDOR_KEYS is not set
Try 'adb kill-server' if that seems wrong.
Otherwise check for a confirmation dialog on your device.
)adb"},
    {"install_signature_7_8", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 1, R"adb(Performing Streamed Install
)adb", R"adb(adb: failed to install /tmp/adb-capture/act_1.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.tirva.wifi.enabler signatures do not match the previously installed version; ignoring!]
)adb"},
    {"settings_denied_7_8", R"adb(-s emulator-5554 shell settings put secure tirva_x 1)adb", 255, R"adb()adb", R"adb(
Exception occurred while executing:
java.lang.SecurityException: Permission denial: writing to settings requires:android.permission.WRITE_SECURE_SETTINGS
)adb"},
    {"pm_path_missing_7_8", R"adb(-s emulator-5554 shell pm path com.tirva.wifi.enabler)adb", 1, R"adb()adb", R"adb()adb"},
    {"install_signature_5_6", R"adb(-s emulator-5554 install -r /tmp/adb-capture/act_1.apk)adb", 0, R"adb(Performing Push Install
/tmp/adb-capture/act_1.apk: 1 file pushed, 0 skipped. 1223.1 MB/s (2097152 bytes in 0.002s)
	pkg: /data/local/tmp/act_1.apk
Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]
)adb", R"adb()adb"},
    {"settings_denied_5_6", R"adb(-s emulator-5554 shell settings put secure tirva_x 1)adb", 0, R"adb(Error while accessing settings provider
java.lang.SecurityException: Permission denial: writing to settings requires:android.permission.WRITE_SECURE_SETTINGS
)adb", R"adb()adb"},
    {"pm_path_missing_5_6", R"adb(-s emulator-5554 shell pm path com.tirva.wifi.enabler)adb", 0, R"adb()adb", R"adb()adb"},
};
// clang-format on

}  // namespace ta::test
