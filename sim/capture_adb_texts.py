#!/usr/bin/env python3
"""Captures what Google's real adb says for the failures the program tells apart, against the
simulated units (adb_unit.py), and writes them as a C++ header of transcripts for the native tests
of the failure table: one header per adb (src/test_support/adb29_failures.h with Debian 12's
adb 29, adb34_failures.h with Debian 13's adb 34, scripts/fetch-adb34.sh), each an array
kADB<major>Transcripts of test::ADBTranscript (src/test_support/adb_transcript.h). Besides the
failures of a current unit, what units of Android 7-8 and 5-6 give for a refused install, a refused
setting and `pm path` of a package they lack (names ending in _7_8 and _5_6).

  capture_adb_texts.py <adb> <adb server port> <state dir> <header to write>

Run it in a network namespace of its own (unshare -n), as the bench is: adb's server scans the
loopback ports 5555-5585. Every transcript is recorded exactly: exit status, standard output and
standard error as adb wrote them.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import adb_bench  # noqa: E402
import adb_unit  # noqa: E402
import service  # noqa: E402


def main():
    adb_path, port, state, header = sys.argv[1], int(sys.argv[2]), os.path.abspath(sys.argv[3]), \
        sys.argv[4]
    bench = adb_bench.Bench(adb_path, port, state)
    version = bench.version()
    major = version.split(".")[0]
    apk = os.path.join(state, "act_1.apk")
    with open(apk, "wb") as f:
        f.write(service.fake_apk("com.tirva.wifi.enabler", 2 * 1024 * 1024))
    not_apk = os.path.join(state, "act_2.apk")
    with open(not_apk, "wb") as f:
        f.write(b"PK\x03\x04 no package here\n" + bytes(4096))
    out = []

    def adb(*args):
        p = subprocess.run([adb_path] + list(args), env=bench.env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        return p.returncode, p.stdout.decode(), p.stderr.decode()

    def record(name, *args):
        status, so, se = adb(*args)
        out.append((name, " ".join(args), status, so, se))
        print(f"{name}: {status} {so!r} {se!r}", file=sys.stderr)

    def unit(**behaviour):
        bench.reset()
        u = bench.start_unit(adb_unit.Behaviour(**behaviour))
        adb("start-server")
        bench.settle(u.emulator_serial)
        return u.emulator_serial

    bench.reset()
    record("no_devices", "shell", "true")  # a cold server: its notices come first
    s = unit()
    record("device_not_found", "-s", "emulator-5598", "shell", "true")
    record("uninstall_missing", "-s", s, "uninstall", "com.tirva.wifi.enabler")
    record("pm_path_missing", "-s", s, "shell", "pm", "path", "com.tirva.wifi.enabler")
    record("install_ok", "-s", s, "install", "-r", apk)
    record("pm_path_present", "-s", s, "shell", "pm", "path", "com.tirva.wifi.enabler")
    record("install_not_apk", "-s", s, "install", "-r", not_apk)
    bench.kill_server()
    record("server_restarted", "-s", s, "install", "-r", apk)
    for refusal in adb_unit.GENERATIONS["current"].refusals:
        s = unit(refusal=refusal)
        record("install_" + refusal, "-s", s, "install", "-r", apk)
    s = unit(refuse_settings="secure,global")
    record("settings_denied", "-s", s, "shell", "settings", "put", "secure", "tirva_x", "1")
    s = unit(cut_install_after=256 * 1024)
    record("install_cut", "-s", s, "install", "-r", apk)
    time.sleep(0.5)
    record("after_cut", "-s", s, "shell", "true")
    s = unit(state="offline")
    record("offline", "-s", s, "shell", "true")
    s = unit(state="unauthorized")
    record("unauthorized", "-s", s, "shell", "true")
    for android in ("7-8", "5-6"):
        suffix = "_" + android.replace("-", "_")
        s = unit(android=android, refusal="signature", refuse_settings="secure,global")
        record("install_signature" + suffix, "-s", s, "install", "-r", apk)
        record("settings_denied" + suffix, "-s", s, "shell", "settings", "put", "secure",
               "tirva_x", "1")
        record("pm_path_missing" + suffix, "-s", s, "shell", "pm", "path",
               "com.tirva.wifi.enabler")
    bench.reset()

    def literal(text):
        return 'R"adb(' + text + ')adb"'

    with open(header, "w") as f:
        f.write(f"// What Google's adb {major} (Debian's {version}) wrote for each failure, captured "
                "against the\n"
                "// simulated units by sim/capture_adb_texts.py: do not edit, capture again.\n"
                "// The paths are the capture's own; the program names its component files act_*.apk.\n"
                "#pragma once\n\n#include \"test_support/adb_transcript.h\"\n\n"
                "namespace ta::test {\n\n// clang-format off\n"
                f"inline constexpr ADBTranscript kADB{major}Transcripts[] = {{\n")
        for name, args, status, so, se in out:
            f.write(f'    {{"{name}", {literal(args)}, {status}, {literal(so)}, {literal(se)}}},\n')
        f.write("};\n// clang-format on\n\n}  // namespace ta::test\n")


if __name__ == "__main__":
    main()
