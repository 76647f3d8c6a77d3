#!/usr/bin/env python3
"""A simulated head unit on the device side of adb's wire protocol, over TCP.

Google's adb reaches it as it reaches an emulator: its server scans the odd loopback ports
5555-5585 once when it starts (serial emulator-(port-1)), and `adb connect 127.0.0.1:PORT`
reaches it on any port (serial 127.0.0.1:PORT). What the unit speaks:

- messages: the 24-byte header (command, two arguments, payload length, payload byte sum,
  command ^ 0xffffffff) and the payload; CNXN, AUTH, OPEN, OKAY, WRTE, CLSE; one WRTE in flight
  per stream, each acknowledged with OKAY;
- the handshake, as a unit that asks for the computer's key: AUTH TOKEN, the host's AUTH
  SIGNATURE, then CNXN with the unit's banner. A ready unit trusts every key it is shown (a unit
  where "Always allow" was ticked for this computer); the signature is not checked.
- services: "shell,v2,...:CMD" (shell protocol v2: stdout, stderr and the exit status travel
  in packets), "shell:CMD" and "exec:CMD" (raw), among them the streamed install
  "exec:cmd package 'install' ... -S SIZE" and "exec:cmd package 'uninstall' PKG".

Behaviour (Behaviour below): the state it ends in (ready, unauthorized: it refuses every key;
authorizing: it never answers the signature; offline: it never answers the handshake), how long
the handshake takes before that, the Android ID, an install refused with a given failure text or
as Android refuses one (no room, a downgrade, another signature, installs over USB off), a
transfer cut in the middle (the connection dropped during the streamed install), `settings put`
denied for some namespaces, `pm path` of the packages it holds, a shell command that never
answers. What it received is kept: every install's APK bytes as a
file in its folder, its packages and settings in state.json there, and every service opened.

Standard library only. Run alone: `adb_unit.py --port 5555 [--state ready] [--folder DIR]`.
"""
import argparse
import dataclasses
import json
import os
import queue
import shlex
import socket
import struct
import threading
import time

CNXN, AUTH, OPEN, OKAY, CLSE, WRTE = (
    int.from_bytes(name, "little") for name in (b"CNXN", b"AUTH", b"OPEN", b"OKAY", b"CLSE", b"WRTE")
)
AUTH_TOKEN, AUTH_SIGNATURE, AUTH_RSAPUBLICKEY = 1, 2, 3
VERSION = 0x01000001  # the version that no longer checks payload sums; we still send them
MAX_PAYLOAD = 256 * 1024
HEADER = struct.Struct("<6I")

# Shell protocol v2 packet kinds.
SHELL_STDIN, SHELL_STDOUT, SHELL_STDERR, SHELL_EXIT, SHELL_CLOSE_STDIN = 0, 1, 2, 3, 4

FEATURES = "shell_v2,cmd,stat_v2,ls_v2,fixed_push_mkdir,apex,fixed_push_symlink_timestamp"


@dataclasses.dataclass
class Behaviour:
    state: str = "ready"  # ready | unauthorized | authorizing | offline
    offline_for: float = 0.0  # seconds before the unit answers the host's CNXN
    authorizing_for: float = 0.0  # seconds before a ready unit answers the signature
    android_id: str = "0123456789abcdef"
    model: str = "Tirva_N6"
    install_failure: str = ""  # e.g. "Failure [INSTALL_FAILED_...: ...]": every install fails
    refusal: str = ""  # every install refused as Android refuses it: a key of REFUSALS
    cut_install_after: int = 0  # >0: the unit drops the connection after this many APK bytes
    refuse_settings: str = ""  # namespaces ("secure,global") whose `settings put` is denied
    hang: str = ""  # a shell command (its words) that never answers

    STATES = ("ready", "unauthorized", "authorizing", "offline")

    # Android's own words for an install it refuses ("{package}": the APK's package).
    REFUSALS = {
        "no_room": "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]",
        "downgrade": "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: "
                     "Update version code 1 is older than current 3]",
        "signature": "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package {package} signatures "
                     "do not match previously installed version; ignoring!]",
        "usb_off": "Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]",
    }

    def banner(self) -> bytes:
        props = f"ro.product.name=tirva_n6;ro.product.model={self.model};ro.product.device=n6;"
        return f"device::{props}features={FEATURES}".encode()


# What Android writes when a shell without WRITE_SECURE_SETTINGS changes a setting (on units where
# "USB debugging (Security settings)" is off), with exit status 255.
SETTINGS_DENIED = (
    b"Exception occurred while executing 'put':\n"
    b"java.lang.SecurityException: Permission denial: writing to settings requires:"
    b"android.permission.WRITE_SECURE_SETTINGS\n"
    b"\tat com.android.providers.settings.SettingsProvider.enforceWritePermission"
    b"(SettingsProvider.java:2150)\n"
    b"\tat com.android.providers.settings.SettingsProvider.mutateSecureSetting"
    b"(SettingsProvider.java:1586)\n"
)


def message(command: int, arg0: int, arg1: int, data: bytes = b"") -> bytes:
    return HEADER.pack(command, arg0, arg1, len(data), sum(data) & 0xFFFFFFFF,
                       command ^ 0xFFFFFFFF) + data


def read_exactly(sock: socket.socket, n: int) -> bytes:
    buf = bytearray()
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            raise ConnectionError("closed")
        buf += chunk
    return bytes(buf)


def read_message(sock: socket.socket):
    command, arg0, arg1, length, _, magic = HEADER.unpack(read_exactly(sock, HEADER.size))
    if magic != command ^ 0xFFFFFFFF or length > MAX_PAYLOAD:
        raise ConnectionError("not an adb message")
    return command, arg0, arg1, read_exactly(sock, length)


def shell_packet(kind: int, data: bytes) -> bytes:
    return struct.pack("<BI", kind, len(data)) + data


class UnitRecord:
    """What the unit holds and received; shared by its connections, written to state.json."""

    def __init__(self, folder: str):
        self.folder = folder
        self.lock = threading.Lock()
        self.packages = []
        self.settings = {}
        self.services = []  # every service the host opened, in order
        self.installs = []  # file names of the received APKs, in order
        os.makedirs(folder, exist_ok=True)
        self.save()

    def save(self):
        state = {"packages": sorted(self.packages), "settings": self.settings,
                 "services": self.services, "installs": self.installs}
        tmp = os.path.join(self.folder, "state.json.tmp")
        with open(tmp, "w") as f:
            json.dump(state, f, indent=1)
        os.replace(tmp, os.path.join(self.folder, "state.json"))

    def keep_apk(self, data: bytes) -> str:
        name = f"install-{len(self.installs) + 1}.apk"
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)
        self.installs.append(name)
        return name


def package_of(apk: bytes) -> str:
    """The package a simulated component names ("package=..." near its start), or ""."""
    at = apk.find(b"package=", 0, 256)
    if at < 0:
        return ""
    end = apk.find(b"\n", at)
    return apk[at + 8 : end if end >= 0 else None].decode(errors="replace")


class Stream:
    """One service the host opened: data from the host arrives in `incoming`, and what the
    service writes waits for the host's OKAY of the WRTE before it, as adb's flow control asks."""

    def __init__(self, conn: "Connection", local: int, remote: int):
        self.conn, self.local, self.remote = conn, local, remote
        self.incoming = queue.Queue()  # bytes, or None once the host closed the stream
        self.acked = threading.Event()
        self.acked.set()
        self.closed = threading.Event()

    def write(self, data: bytes):
        for i in range(0, len(data), self.conn.max_payload):
            self.acked.wait()
            if self.closed.is_set():
                return
            self.acked.clear()
            self.conn.send(WRTE, self.local, self.remote, data[i : i + self.conn.max_payload])

    def read_bytes(self, n: int) -> bytes:
        buf = bytearray()
        while len(buf) < n:
            chunk = self.incoming.get()
            if chunk is None:
                break
            buf += chunk
        return bytes(buf)

    def close(self):
        if not self.closed.is_set():
            self.closed.set()
            self.acked.set()
            self.conn.send(CLSE, self.local, self.remote)


class Connection:
    def __init__(self, sock: socket.socket, behaviour: Behaviour, record: UnitRecord):
        self.sock, self.behaviour, self.record = sock, behaviour, record
        self.send_lock = threading.Lock()
        self.streams = {}
        self.next_id = 1
        self.max_payload = 4096

    def send(self, command: int, arg0: int, arg1: int, data: bytes = b""):
        with self.send_lock:
            try:
                self.sock.sendall(message(command, arg0, arg1, data))
            except OSError:
                pass

    def drop(self):
        """Ends the connection at once, as a pulled cable does."""
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def run(self):
        try:
            self.handshake()
            self.serve()
        except (ConnectionError, OSError):
            pass
        finally:
            for s in list(self.streams.values()):
                s.closed.set()
                s.acked.set()
                s.incoming.put(None)
            self.sock.close()

    def wait_for(self, *commands):
        while True:
            m = read_message(self.sock)
            if m[0] in commands:
                return m

    def ignore_everything(self):
        while True:
            read_message(self.sock)

    def handshake(self):
        b = self.behaviour
        _, _, max_payload, _ = self.wait_for(CNXN)
        self.max_payload = max(256, min(max_payload, MAX_PAYLOAD))
        if b.state == "offline":
            self.ignore_everything()
        time.sleep(b.offline_for)
        self.send(AUTH, AUTH_TOKEN, 0, os.urandom(20))
        self.wait_for(AUTH)  # the signature
        if b.state == "authorizing":
            self.ignore_everything()
        if b.state == "unauthorized":
            # Every key is refused with a new token, until the host offers its public key,
            # which waits for a user who never answers.
            while True:
                self.send(AUTH, AUTH_TOKEN, 0, os.urandom(20))
                if self.wait_for(AUTH)[1] == AUTH_RSAPUBLICKEY:
                    self.ignore_everything()
        time.sleep(b.authorizing_for)
        self.send(CNXN, VERSION, MAX_PAYLOAD, b.banner())

    def serve(self):
        while True:
            command, arg0, arg1, data = read_message(self.sock)
            if command == OPEN:
                local = self.next_id
                self.next_id += 1
                stream = Stream(self, local, arg0)
                self.streams[local] = stream
                self.send(OKAY, local, arg0)
                service = data.rstrip(b"\0").decode(errors="replace")
                threading.Thread(target=self.run_service, args=(stream, service),
                                 daemon=True).start()
            elif command == WRTE and arg1 in self.streams:
                self.send(OKAY, arg1, arg0)
                self.streams[arg1].incoming.put(data)
            elif command == OKAY and arg1 in self.streams:
                self.streams[arg1].acked.set()
            elif command == CLSE and arg1 in self.streams:
                stream = self.streams.pop(arg1)
                stream.closed.set()
                stream.acked.set()
                stream.incoming.put(None)

    def run_service(self, stream: Stream, service: str):
        with self.record.lock:
            self.record.services.append(service)
            self.record.save()
        kind, _, command = service.partition(":")
        if kind.startswith("shell") and "v2" in kind.split(","):
            out, err, status = self.run_command(command, stream)
            if status is not None:
                stream.write(shell_packet(SHELL_STDOUT, out) if out else b"")
                stream.write(shell_packet(SHELL_STDERR, err) if err else b"")
                stream.write(shell_packet(SHELL_EXIT, bytes([status & 0xFF])))
        elif kind in ("shell", "exec"):
            out, err, status = self.run_command(command, stream)
            if status is not None:
                stream.write(out + err)
        stream.close()

    def run_command(self, command: str, stream: Stream):
        """(stdout, stderr, exit status) of a command; status None: it never answers."""
        b, rec = self.behaviour, self.record
        try:
            words = shlex.split(command)
        except ValueError:
            words = command.split()
        if b.hang and words == b.hang.split():
            stream.closed.wait()
            return b"", b"", None
        if words[:2] == ["cmd", "package"] and len(words) > 2:
            return self.package_command(words[2:], stream)
        if words == ["settings", "get", "secure", "android_id"]:
            return (b.android_id + "\n").encode(), b"", 0
        if len(words) == 4 and words[:2] == ["settings", "get"]:
            with rec.lock:
                return (rec.settings.get(f"{words[2]}/{words[3]}", "null") + "\n").encode(), b"", 0
        if len(words) == 5 and words[:2] == ["settings", "put"]:
            if words[2] in b.refuse_settings.split(","):
                return b"", SETTINGS_DENIED, 255
            with rec.lock:
                rec.settings[f"{words[2]}/{words[3]}"] = words[4]
                rec.save()
            return b"", b"", 0
        if len(words) == 3 and words[:2] == ["pm", "path"]:
            # Android prints nothing and ends with status 1 for a package it does not have.
            with rec.lock:
                if words[2] not in rec.packages:
                    return b"", b"", 1
            return f"package:/data/app/{words[2]}-1/base.apk\n".encode(), b"", 0
        if words[:3] == ["pm", "list", "packages"]:
            with rec.lock:
                return "".join(f"package:{p}\n" for p in sorted(rec.packages)).encode(), b"", 0
        name = words[0] if words else ""
        return b"", f"/system/bin/sh: {name}: inaccessible or not found\n".encode(), 127

    def package_command(self, words, stream: Stream):
        rec = self.record
        if words[0] == "install" and "-S" in words:
            size = int(words[words.index("-S") + 1])
            cut = self.behaviour.cut_install_after
            apk = stream.read_bytes(min(size, cut) if cut > 0 else size)
            if 0 < cut < size:
                # The cable pulled in the middle of the transfer: the connection is gone.
                with rec.lock:
                    rec.keep_apk(apk)
                    rec.save()
                self.drop()
                return b"", b"", None
            with rec.lock:
                rec.keep_apk(apk)
                rec.save()
                if len(apk) < size:
                    return b"Failure [INSTALL_FAILED_INVALID_APK: short stream]\n", b"", 1
                package = package_of(apk)
                if self.behaviour.install_failure:
                    return (self.behaviour.install_failure + "\n").encode(), b"", 1
                if self.behaviour.refusal:
                    refusal = Behaviour.REFUSALS[self.behaviour.refusal].format(package=package)
                    return (refusal + "\n").encode(), b"", 1
                if not package:
                    return (b"Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse package]\n",
                            b"", 1)
                if package not in rec.packages:
                    rec.packages.append(package)
                rec.save()
            return b"Success\n", b"", 0
        if words[0] == "uninstall" and len(words) >= 2:
            with rec.lock:
                if words[-1] not in rec.packages:
                    return b"Failure [DELETE_FAILED_INTERNAL_ERROR]\n", b"", 1
                rec.packages.remove(words[-1])
                rec.save()
            return b"Success\n", b"", 0
        return b"", b"Unknown command: " + " ".join(words).encode() + b"\n", 255


class Unit:
    """A unit listening on 127.0.0.1:port. `accept` decides, per connecting peer address,
    whether the unit talks to it at all (see adb_bench.py: only its own test's adb server)."""

    def __init__(self, port: int, behaviour: Behaviour, folder: str, accept=None):
        self.behaviour = behaviour
        self.record = UnitRecord(folder)
        self.accept = accept or (lambda peer: True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.sockets = set()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    @property
    def emulator_serial(self) -> str:
        return f"emulator-{self.port - 1}"

    def serve(self):
        while True:
            try:
                sock, peer = self.listener.accept()
            except OSError:
                return  # stopped
            if not self.accept(peer):
                sock.close()
                continue
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.sockets.add(sock)
            threading.Thread(target=Connection(sock, self.behaviour, self.record).run,
                             daemon=True).start()

    def stop(self):
        # A close alone leaves a blocked accept() listening on Linux; a shutdown wakes it.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(5)
        for s in list(self.sockets):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--folder", default="unit")
    for field in dataclasses.fields(Behaviour):
        ap.add_argument("--" + field.name.replace("_", "-"), type=field.type, default=field.default)
    args = ap.parse_args()
    behaviour = Behaviour(**{f.name: getattr(args, f.name) for f in dataclasses.fields(Behaviour)})
    unit = Unit(args.port, behaviour, args.folder)
    print(f"unit {unit.emulator_serial} on 127.0.0.1:{unit.port}", flush=True)
    try:
        unit.thread.join()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
