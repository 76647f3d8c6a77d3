#!/usr/bin/env python3
"""Google's real adb for the Windows tests under Wine, with simulated head units (adb_unit.py).

A Linux program started from a Windows program under Wine gets no pipes, so the program under
test runs adb_relay.exe as its adb.exe: a Windows program that hands its arguments to the relay
here, over loopback TCP, and passes back what the real adb client writes, as it comes.

Relay (--relay-port), one connection per adb call:
  request   u32 argument count, then per argument u32 length and its UTF-8 bytes
  answer    frames of u8 kind (1 stdout, 2 stderr, 3 exit), u32 length, bytes; a stream's frame
            carries at most 64 KiB (the relay refuses more than 1 MiB), the exit frame's bytes are
            the exit status as an i32. All numbers little-endian.
  When the Windows side goes away before adb ends (its caller ended it), the adb client it
  started is killed.
adb runs with ANDROID_ADB_SERVER_PORT=--adb-port (never 5037) and HOME and TMPDIR in
--state-dir, where adb keeps its key and its server log.

Control (--relay-port + 1, HTTP GET, JSON answers):
  /reset                   ends adb's server (adb kill-server) and every unit: the next adb call
                           starts a cold server, which scans for the units started after this
  /unit?state=ready&...    starts a unit on a free odd port in 5555-5585 (fields of
                           adb_unit.Behaviour); answers {"serial", "port", "folder"}
  /settle?serial=S         runs adb devices until S is listed in a state that is not a passing
                           one (offline, authorizing, connecting), for at most 15 s
  /kill-server             ends adb's server and nothing else, as another program on the PC may:
                           the next adb call starts a new one (its "* daemon" notices show)
  /units                   every unit's record: packages, settings, services opened, installs,
                           files pushed and still there
  /adb                     {"path", "version"}: the adb this bench runs ("29.0.6-debian", ...)
  /clients                 {"running": adb clients of the relay still running}

A unit answers only the adb server of this bench: a connection from any other process (the adb
server of another test run scanning the same ports) is closed at once.

Standard library only. sim/adb_benchctl.sh starts and stops it in the background.
"""
import argparse
import dataclasses
import glob
import json
import os
import signal
import socket
import socketserver
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import adb_unit  # noqa: E402

STDOUT, STDERR, EXIT = 1, 2, 3
EMULATOR_PORTS = range(5555, 5586, 2)


class Bench:
    def __init__(self, adb: str, adb_port: int, state_dir: str):
        self.adb, self.adb_port, self.state_dir = adb, adb_port, state_dir
        self.home = os.path.join(state_dir, "home")
        os.makedirs(self.home, exist_ok=True)
        self.env = dict(os.environ, ANDROID_ADB_SERVER_PORT=str(adb_port), HOME=self.home,
                        TMPDIR=state_dir, ADB_MDNS="0")
        self.env.pop("ADB_VENDOR_KEYS", None)
        self.lock = threading.Lock()
        self.clients = set()  # running adb client processes
        self.units = []
        self.unit_count = 0

    # -- adb ------------------------------------------------------------------------------------
    def start_adb(self, args):
        p = subprocess.Popen([self.adb] + args, env=self.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
        with self.lock:
            self.clients.add(p)
        return p

    def version(self) -> str:
        """The version adb names in `adb version` ("Version 34.0.5-debian"), e.g. "34.0.5-debian"."""
        out = subprocess.run([self.adb, "version"], env=self.env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=30).stdout.decode()
        words = [line.split()[1] for line in out.splitlines() if line.startswith("Version ")]
        return words[0] if words else ""

    def finished(self, p):
        with self.lock:
            self.clients.discard(p)

    def running_clients(self) -> int:
        with self.lock:
            return sum(1 for p in self.clients if p.poll() is None)

    def kill_server(self):
        subprocess.run([self.adb, "kill-server"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    # -- units ----------------------------------------------------------------------------------
    def is_our_server(self, peer) -> bool:
        """True when the process on the other end of a loopback connection from `peer` is an adb
        server of this bench (its ANDROID_ADB_SERVER_PORT is ours)."""
        inode = socket_inode(peer[1])
        pid = inode and process_of_socket(inode)
        if not pid:
            return False
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            return False
        return f"ANDROID_ADB_SERVER_PORT={self.adb_port}".encode() in env

    def start_unit(self, behaviour: adb_unit.Behaviour):
        with self.lock:
            self.unit_count += 1
            folder = os.path.join(self.state_dir, "units", f"unit-{self.unit_count}")
            for port in EMULATOR_PORTS:
                try:
                    unit = adb_unit.Unit(port, behaviour, folder, accept=self.is_our_server)
                except OSError:
                    continue
                self.units.append(unit)
                return unit
        raise RuntimeError("no free port in 5555-5585")

    def settle(self, serial: str, limit: float = 15.0) -> str:
        """Asks adb until it lists `serial` in a state that is not a passing one (at most
        `limit` seconds); answers the state it listed last ("" when not listed)."""
        deadline = time.monotonic() + limit
        while True:
            out = subprocess.run([self.adb, "devices"], env=self.env, stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=30).stdout.decode()
            states = [line.split("\t")[1] for line in out.splitlines()
                      if line.startswith(serial + "\t")]
            state = states[0] if states else ""
            if state not in ("", "offline", "authorizing", "connecting") or \
                    time.monotonic() > deadline:
                return state
            time.sleep(0.1)

    def reset(self):
        self.kill_server()
        with self.lock:
            units, self.units = self.units, []
        for u in units:
            u.stop()


def socket_inode(peer_port: int):
    """The inode of the loopback TCP socket whose local port is `peer_port`."""
    want = f"0100007F:{peer_port:04X}"
    for table in ("/proc/net/tcp",):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[1] == want:
                    return fields[9]
    return None


def process_of_socket(inode: str):
    link = f"socket:[{inode}]"
    for fd in glob.glob("/proc/[0-9]*/fd/*"):
        try:
            if os.readlink(fd) == link:
                return fd.split("/")[2]
        except OSError:
            continue
    return None


# -- the relay ----------------------------------------------------------------------------------
class RelayHandler(socketserver.BaseRequestHandler):
    bench: Bench = None

    def handle(self):
        sock = self.request
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            (count,) = struct.unpack("<I", adb_unit.read_exactly(sock, 4))
            args = []
            for _ in range(count):
                (n,) = struct.unpack("<I", adb_unit.read_exactly(sock, 4))
                args.append(adb_unit.read_exactly(sock, n).decode("utf-8", "surrogateescape"))
        except (ConnectionError, OSError, struct.error):
            return
        p = self.bench.start_adb(args)
        send_lock = threading.Lock()

        def frame(kind, data):
            with send_lock:
                try:
                    sock.sendall(struct.pack("<BI", kind, len(data)) + data)
                except OSError:
                    pass

        def pump(stream, kind):
            for chunk in iter(lambda: stream.read1(65536), b""):
                frame(kind, chunk)

        def watch_caller():
            # The caller sends nothing more: end-of-file means the Windows side is gone.
            try:
                while sock.recv(4096):
                    pass
            except OSError:
                pass
            if p.poll() is None:
                p.kill()

        pumps = [threading.Thread(target=pump, args=(p.stdout, STDOUT), daemon=True),
                 threading.Thread(target=pump, args=(p.stderr, STDERR), daemon=True)]
        for t in pumps:
            t.start()
        threading.Thread(target=watch_caller, daemon=True).start()
        status = p.wait()
        for t in pumps:
            t.join()
        self.bench.finished(p)
        frame(EXIT, struct.pack("<i", status if status >= 0 else 128 - status))
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class RelayServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


# -- control ------------------------------------------------------------------------------------
class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    bench: Bench = None

    def log_message(self, fmt, *args):
        sys.stderr.write(f"{time.strftime('%H:%M:%S')} control {fmt % args}\n")

    def answer(self, status: int, value):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query).items()}
        b = self.bench
        if url.path == "/reset":
            b.reset()
            return self.answer(200, {"ok": True})
        if url.path == "/unit":
            fields = {f.name: f.type for f in dataclasses.fields(adb_unit.Behaviour)}
            try:
                behaviour = adb_unit.Behaviour(**{k: fields[k](v) for k, v in query.items()})
                if behaviour.state not in adb_unit.Behaviour.STATES:
                    raise ValueError(behaviour.state)
                if behaviour.android not in adb_unit.GENERATIONS:
                    raise ValueError(behaviour.android)
                if behaviour.refusal and behaviour.refusal not in behaviour.generation.refusals:
                    raise ValueError(behaviour.refusal)
            except (KeyError, ValueError) as e:
                return self.answer(400, {"error": f"bad unit: {e}"})
            unit = b.start_unit(behaviour)
            return self.answer(200, {"serial": unit.emulator_serial, "port": unit.port,
                                     "folder": unit.record.folder})
        if url.path == "/kill-server":
            b.kill_server()
            return self.answer(200, {"ok": True})
        if url.path == "/units":
            out = []
            for u in list(b.units):
                with open(os.path.join(u.record.folder, "state.json")) as f:
                    out.append(dict(json.load(f), serial=u.emulator_serial,
                                    folder=u.record.folder))
            return self.answer(200, out)
        if url.path == "/settle":
            return self.answer(200, {"state": b.settle(query.get("serial", ""))})
        if url.path == "/adb":
            return self.answer(200, {"path": b.adb, "version": b.version()})
        if url.path == "/clients":
            return self.answer(200, {"running": b.running_clients()})
        return self.answer(404, {"error": "unknown"})


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--relay-port", type=int, required=True)
    ap.add_argument("--adb-port", type=int, required=True)
    ap.add_argument("--state-dir", required=True)
    ap.add_argument("--adb", default="/usr/lib/android-sdk/platform-tools/adb")
    ap.add_argument("--ready-file", help="written once both ports listen")
    args = ap.parse_args()
    if args.adb_port == 5037:
        ap.error("port 5037 is the user's own adb server")

    bench = Bench(args.adb, args.adb_port, os.path.abspath(args.state_dir))
    RelayHandler.bench = ControlHandler.bench = bench
    relay = RelayServer(("127.0.0.1", args.relay_port), RelayHandler)
    control = ThreadingHTTPServer(("127.0.0.1", args.relay_port + 1), ControlHandler)
    control.daemon_threads = True
    threading.Thread(target=relay.serve_forever, daemon=True).start()

    def stop(*_):
        bench.reset()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    if args.ready_file:
        with open(args.ready_file, "w") as f:
            f.write(f"{os.getpid()}\n")
    print(f"adb bench: relay 127.0.0.1:{args.relay_port}, control :{args.relay_port + 1}, "
          f"adb server :{args.adb_port}", file=sys.stderr, flush=True)
    try:
        control.serve_forever()
    except KeyboardInterrupt:
        stop()


if __name__ == "__main__":
    main()
