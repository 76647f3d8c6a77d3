#!/usr/bin/env python3
"""The real-adb bench against Google's adb: the simulated units as adb sees them (each Android
generation among them), and the relay passing adb's streams and exit status. Runs against a bench
already started (sim/adb_benchctl.sh), with the adb 29 or 34 it runs; where the two word things
differently, the expectation follows the version:

  adb_bench_test.py <relay port> <adb server port> <state dir of the bench>
"""
import json
import os
import socket
import struct
import subprocess
import sys
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import service  # noqa: E402  (the simulated components)

RELAY = ADB_PORT = STATE = None
OWN = None  # how adb starts its own errors: "error: " (adb 29), "adb: " (adb 34)


def control(path: str):
    with urllib.request.urlopen(f"http://127.0.0.1:{RELAY + 1}{path}", timeout=30) as r:
        return json.load(r)


def send_request(args) -> socket.socket:
    sock = socket.create_connection(("127.0.0.1", RELAY), timeout=30)
    payload = struct.pack("<I", len(args))
    for a in args:
        b = a.encode()
        payload += struct.pack("<I", len(b)) + b
    sock.sendall(payload)
    return sock


def adb(*args):
    """(stdout, stderr, exit status, kinds of the frames in order) of one call through the relay."""
    sock = send_request(list(args))
    out, err, kinds = b"", b"", []
    with sock:
        while True:
            head = sock.recv(5, socket.MSG_WAITALL)
            if len(head) < 5:
                raise AssertionError("the relay closed without an exit status")
            kind, n = struct.unpack("<BI", head)
            data = sock.recv(n, socket.MSG_WAITALL) if n else b""
            kinds.append(kind)
            if kind == 1:
                out += data
            elif kind == 2:
                err += data
            else:
                return out.decode(), err.decode(), struct.unpack("<i", data)[0], kinds


def listing(serial: str) -> str:
    out = adb("devices")[0]
    for line in out.splitlines():
        if line.startswith(serial + "\t"):
            return line.split("\t")[1]
    return ""


def settled(serial: str, passing=("offline", "authorizing", "connecting", "")) -> str:
    deadline = time.monotonic() + 8
    state = listing(serial)
    while state in passing and time.monotonic() < deadline:
        time.sleep(0.2)
        state = listing(serial)
    return state


class Bench(unittest.TestCase):
    def setUp(self):
        control("/reset")

    def test_a_cold_server_lists_a_unit_in_a_passing_state_then_the_state_it_settles_in(self):
        # The first call starts adb's server, whose notices go to standard error.
        ready = control("/unit?state=ready&authorizing_for=1.5")["serial"]
        out, err, status, _ = adb("devices")
        self.assertEqual(status, 0)
        self.assertEqual(err, f"* daemon not running; starting now at tcp:{ADB_PORT}\n"
                              "* daemon started successfully\n")
        self.assertTrue(out.startswith("List of devices attached\n"), out)
        self.assertIn(listing(ready), ("offline", "authorizing"))
        self.assertEqual(settled(ready), "device")

    def test_each_state_as_adb_lists_it_and_answers_a_command(self):
        cases = [("unauthorized", "unauthorized", OWN + "device unauthorized.\n"
                  "This adb server's $ADB_VENDOR_KEYS is not set\n"
                  "Try 'adb kill-server' if that seems wrong.\n"
                  "Otherwise check for a confirmation dialog on your device.\n"),
                 ("authorizing", "authorizing", None), ("offline", "offline", None)]
        serials = {state: control(f"/unit?state={state}")["serial"] for state, _, _ in cases}
        adb("devices")
        time.sleep(2)  # longer than any of these units takes to reach its state
        for state, listed, error in cases:
            with self.subTest(state):
                self.assertEqual(listing(serials[state]), listed)
                if error:
                    out, err, status, _ = adb("-s", serials[state], "shell", "true")
                    self.assertEqual((out, err, status), ("", error, 1))
        out, err, status, _ = adb("-s", "emulator-5552", "shell", "true")
        self.assertEqual((out, err, status), ("", OWN + "device 'emulator-5552' not found\n", 1))

    def test_commands_of_a_ready_unit_through_the_relay(self):
        unit = control("/unit?state=ready&install_failure=")
        s = unit["serial"]
        self.assertEqual(settled(s), "device")
        apk = os.path.join(STATE, "test component.apk")
        with open(apk, "wb") as f:
            f.write(service.fake_apk("com.tirva.wifi.enabler"))
        table = [
            (["shell", "settings", "get", "secure", "android_id"], "0123456789abcdef\n", "", 0),
            (["shell", "frobnicate", "now"], "",
             "/system/bin/sh: frobnicate: inaccessible or not found\n", 127),
            (["install", "-r", apk], "Performing Streamed Install\nSuccess\n", "", 0),
            (["shell", "settings", "put", "global", "tirva_hidden_features", "1"], "", "", 0),
            (["uninstall", "com.tirva.wifi.enabler"], "Success\n", "", 0),
            (["uninstall", "com.tirva.wifi.enabler"], "Failure [DELETE_FAILED_INTERNAL_ERROR]\n",
             "", 1),
            (["frobnicate"], "", "adb: unknown command frobnicate\n", 1),
        ]
        for words, out, err, status in table:
            with self.subTest(" ".join(words)):
                self.assertEqual(adb("-s", s, *words)[:3], (out, err, status))
        record = control("/units")[0]
        self.assertEqual(record["settings"], {"global/tirva_hidden_features": "1"})
        self.assertEqual(record["packages"], [])
        self.assertIn("exec:cmd package 'install' '-r' -S 3145728", record["services"])
        with open(os.path.join(unit["folder"], record["installs"][0]), "rb") as f:
            self.assertEqual(f.read(), service.fake_apk("com.tirva.wifi.enabler"))

    def test_a_refused_install_gets_adbs_own_failure_text(self):
        failure = "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected]"
        s = control("/unit?install_failure=" + urllib.request.quote(failure))["serial"]
        self.assertEqual(settled(s), "device")
        apk = os.path.join(STATE, "refused.apk")
        with open(apk, "wb") as f:
            f.write(service.fake_apk("com.tirva.hidden.settings"))
        out, err, status, _ = adb("-s", s, "install", "-r", apk)
        self.assertEqual((out, err, status), ("Performing Streamed Install\n",
                                              f"adb: failed to install {apk}: {failure}\n", 1))

    def test_each_android_generation_as_adb_meets_it(self):
        # (generation, how adb installs, a refused install's result, a refused setting's result,
        # `pm path` of a package the unit lacks)
        apk = os.path.join(STATE, "act_gen.apk")
        with open(apk, "wb") as f:
            f.write(service.fake_apk("com.tirva.wifi.enabler", 300 * 1024))
        denial = ("java.lang.SecurityException: Permission denial: writing to settings requires:"
                  "android.permission.WRITE_SECURE_SETTINGS\n")
        refused = "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.tirva.wifi.enabler " \
                  "signatures do not match the previously installed version; ignoring!]"
        pushed = f"Performing Push Install\n{apk}: 1 file pushed, 0 skipped. "
        cases = [
            ("7-8", ("Performing Streamed Install\nSuccess\n", "", 0),
             ("Performing Streamed Install\n", f"adb: failed to install {apk}: {refused}\n", 1),
             ("", "\nException occurred while executing:\n" + denial, 255), ("", "", 1)),
            # No shell protocol v2: status 0, one stream; the APK pushed, installed, removed.
            ("5-6", (pushed, "\tpkg: /data/local/tmp/act_gen.apk\nSuccess\n", 0),
             (pushed, "\tpkg: /data/local/tmp/act_gen.apk\n"
                      "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]\n", 0),
             ("Error while accessing settings provider\n" + denial, "", 0), ("", "", 0)),
        ]
        for android, install, refused_install, refused_setting, path_missing in cases:
            with self.subTest(android):
                # Both units there before adb's server starts (it scans for them only then).
                control("/reset")
                s = control(f"/unit?android={android}")["serial"]
                refusing = control(f"/unit?android={android}&refusal=signature"
                                   "&refuse_settings=global,secure")["serial"]
                self.assertEqual(settled(s), "device")
                out, err, status, _ = adb("-s", s, "install", "-r", apk)
                if android == "5-6":  # the push's line names its speed and time
                    self.assertTrue(out.startswith(install[0]), out)
                    self.assertTrue(out.endswith(install[1]), out)
                    self.assertEqual((err, status), ("", install[2]))
                else:
                    self.assertEqual((out, err, status), install)
                record = control("/units")[0]
                self.assertEqual(record["packages"], ["com.tirva.wifi.enabler"])
                self.assertEqual(record["files"], [])  # a pushed APK is removed again
                self.assertEqual(adb("-s", s, "shell", "pm", "path", "com.tirva.hidden")[:3],
                                 path_missing)
                self.assertEqual(settled(refusing), "device")
                out, err, status, _ = adb("-s", refusing, "install", "-r", apk)
                if android == "5-6":
                    self.assertTrue(out.startswith(refused_install[0]), out)
                    self.assertTrue(out.endswith(refused_install[1]), out)
                    self.assertEqual((err, status), ("", refused_install[2]))
                else:
                    self.assertEqual((out, err, status), refused_install)
                self.assertEqual(adb("-s", refusing, "shell", "settings", "put", "global",
                                     "tirva_hidden_features", "1")[:3], refused_setting)
                self.assertEqual(control("/units")[1]["packages"], [])

    def test_the_adb_client_ends_when_its_caller_goes_away(self):
        s = control("/unit?hang=settings+get+secure+android_id")["serial"]
        self.assertEqual(settled(s), "device")
        sock = send_request(["-s", s, "shell", "settings", "get", "secure", "android_id"])
        deadline = time.monotonic() + 10
        while control("/clients")["running"] == 0 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(control("/clients")["running"], 1)
        sock.close()
        deadline = time.monotonic() + 10
        while control("/clients")["running"] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(control("/clients")["running"], 0)

    def test_a_unit_answers_no_other_program(self):
        port = control("/unit?state=ready")["port"]
        with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
            self.assertEqual(sock.recv(1), b"")  # closed at once, before any message


if __name__ == "__main__":
    # The bench runs already (sim/adb_benchctl.sh start, a CTest fixture).
    RELAY, ADB_PORT, STATE = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    OWN = "adb: " if int(control("/adb")["version"].split(".")[0]) >= 34 else "error: "
    unittest.main(argv=sys.argv[:1])
