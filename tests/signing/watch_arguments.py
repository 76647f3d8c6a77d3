#!/usr/bin/env python3
"""Watches every process's arguments (/proc/*/cmdline) for a secret while a signing runs.

  watch_arguments.py SECRET_FILE

Reads the secret (the first line of SECRET_FILE), then scans all processes every few
milliseconds until it gets SIGTERM, and prints what it saw:
  scans N
  seen osslsigncode-readpass|openssl-passin   once for each kind of call that took a password
                                              from a file descriptor (packaging/sign.sh hands it
                                              over through a pipe on fd 3), to show the watch
                                              covered the signing
  LEAK pid PID PROGRAM                        a process whose arguments held the secret
The arguments themselves are never printed.
"""
import os
import signal
import sys
import time


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: watch_arguments.py SECRET_FILE")
    with open(sys.argv[1], "rb") as f:
        secret = f.readline().rstrip(b"\r\n")
    if len(secret) < 8:
        sys.exit("watch_arguments.py: the secret is too short to look for")
    me = str(os.getpid())
    seen, leaks, scans = set(), {}, 0
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    while not stop:
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or pid == me:
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            names = [os.path.basename(a) for a in args]
            if b"osslsigncode" in names and b"-readpass" in args and \
                    any(a.startswith(b"/dev/fd/") for a in args):
                seen.add("osslsigncode-readpass")
            if b"openssl" in names and any(a.startswith(b"fd:") for a in args) and \
                    b"-passin" in args:
                seen.add("openssl-passin")
            if any(secret in a for a in args):
                program = next((n for n in names if n), b"?").decode(errors="replace")
                leaks[pid] = program
        scans += 1
        time.sleep(0.003)
    print(f"scans {scans}")
    for s in sorted(seen):
        print(f"seen {s}")
    for pid, program in sorted(leaks.items()):
        print(f"LEAK pid {pid} {program}")


if __name__ == "__main__":
    main()
