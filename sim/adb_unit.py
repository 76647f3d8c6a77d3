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
  "exec:cmd package 'install' ... -S SIZE" and "exec:cmd package 'uninstall' PKG"; "sync:"
  (adb's file service: STAT, SEND, DATA..., DONE, QUIT), with which adb pushes an APK to a unit
  that has no `cmd` before it runs `pm install` there.

Behaviour (Behaviour below): the Android generation it runs (GENERATIONS: the features its banner
announces, and so how adb talks to it, and Android's words of that version), the state it ends in (ready, unauthorized: it refuses every key;
authorizing: it never answers the signature; offline: it never answers the handshake), how long
the handshake takes before that, the Android ID, an install refused with a given failure text or
as Android refuses one (no room, a downgrade, another signature, installs over USB off), a
transfer cut in the middle (the connection dropped during the streamed install), `settings put`
denied for some namespaces, `pm path` of the packages it holds, a shell command that never
answers. What it received is kept: every install's APK bytes as a
file in its folder, its packages, settings and the files adb pushed to it (still there) in
state.json there, and every service opened.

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


@dataclasses.dataclass(frozen=True)
class Generation:
    """What a unit of one Android generation says and how adb talks to it."""

    features: str  # its banner's features ("": none, and no features= field at all)
    refusals: dict  # Android's words for an install it refuses, by cause ("{package}": the APK's)
    settings_denied: bytes  # what a refused `settings put` writes to its standard error
    settings_status: int  # and its exit status


# The settings provider's refusal since Android 6 (packages/SettingsProvider, SettingsProvider.java,
# enforceWritePermission: "Permission denial: writing to settings requires:" + permission).
DENIAL = (b"java.lang.SecurityException: Permission denial: writing to settings requires:"
          b"android.permission.WRITE_SECURE_SETTINGS\n")

GENERATIONS = {
    # Android 9 and later: the features of a current adbd (packages/modules/adb, transport.cpp).
    "current": Generation(
        features="shell_v2,cmd,stat_v2,ls_v2,fixed_push_mkdir,apex,fixed_push_symlink_timestamp",
        refusals={
            "no_room": "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]",
            "downgrade": "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: "
                         "Update version code 1 is older than current 3]",
            "signature": "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package {package} "
                         "signatures do not match previously installed version; ignoring!]",
            "usb_off": "Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]",
        },
        # `settings` runs as a shell command of the settings service (ShellCommand.exec names
        # the command), with exit status 255.
        settings_denied=b"Exception occurred while executing 'put':\n" + DENIAL +
        b"\tat com.android.providers.settings.SettingsProvider.enforceWritePermission"
        b"(SettingsProvider.java:2150)\n"
        b"\tat com.android.providers.settings.SettingsProvider.mutateSecureSetting"
        b"(SettingsProvider.java:1586)\n",
        settings_status=255),
    # Android 7 and 8: adbd announces shell_v2 and cmd (Android 8's system/core adb transport.cpp,
    # supported_features: kFeatureShell2, kFeatureCmd, kFeatureStat2; Android 7's lacks stat_v2).
    # adb installs through `cmd package install`, whose failure line is "Failure [" + the
    # session's status message + "]" (PackageManagerShellCommand.doCommitSession), the message
    # being PackageManager.installStatusToString: "CODE: detail" or the bare code.
    "7-8": Generation(
        features="shell_v2,cmd,stat_v2",
        refusals={
            "no_room": "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]",
            # Up to Android 8 a downgrade is refused by the install location policy, which logs
            # "Downgrade detected: ..." and passes on only the code (PackageManagerService,
            # installLocationPolicy: return PackageHelper.RECOMMEND_FAILED_VERSION_DOWNGRADE).
            "downgrade": "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]",
            # PackageManagerService.verifySignaturesLP of Android 5 to 8: "Package " + name +
            # " signatures do not match the previously installed version; ignoring!"
            "signature": "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package {package} "
                         "signatures do not match the previously installed version; ignoring!]",
            "usb_off": "Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]",
        },
        # Android 8's `settings` is `cmd settings`; ShellCommand.exec of Android 8 catches what
        # the command throws: println(); println("Exception occurred while executing:");
        # printStackTrace (its frames, which name lines of one build, are left out here).
        settings_denied=b"\nException occurred while executing:\n" + DENIAL,
        settings_status=255),
    # Android 5 and 6: no features at all (Android 5's adb.c, fill_connect_data: the banner is
    # "device::" and the three ro.product properties, each followed by ";"). Without shell_v2
    # every shell command ends with status 0 and its two streams as one; without cmd adb pushes
    # the APK through the sync service and runs `pm install -r` on it.
    "5-6": Generation(
        features="",
        # `pm install` (cmds/pm Pm.java, runInstall) prints "\tpkg: " + path, then "Success" or
        # "Failure [" + installFailureToString(obs) + "]": the name of the PackageManager
        # INSTALL_FAILED_* / INSTALL_PARSE_FAILED_* constant alone, without any detail.
        refusals={
            "no_room": "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]",
            "downgrade": "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]",
            "signature": "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]",
            "usb_off": "Failure [INSTALL_FAILED_USER_RESTRICTED]",
        },
        # cmds/settings SettingsCmd.java of Android 5 and 6, run(): catch (Exception e) {
        # System.err.println("Error while accessing settings provider"); e.printStackTrace(); }
        # (the trace's frames are left out here); the command ends normally.
        settings_denied=b"Error while accessing settings provider\n" + DENIAL,
        settings_status=0),
}


@dataclasses.dataclass
class Behaviour:
    state: str = "ready"  # ready | unauthorized | authorizing | offline
    offline_for: float = 0.0  # seconds before the unit answers the host's CNXN
    authorizing_for: float = 0.0  # seconds before a ready unit answers the signature
    android_id: str = "0123456789abcdef"
    model: str = "Tirva_N6"
    install_failure: str = ""  # e.g. "Failure [INSTALL_FAILED_...: ...]": every install fails
    refusal: str = ""  # every install refused as Android refuses it: a key of its refusals
    cut_install_after: int = 0  # >0: the unit drops the connection after this many APK bytes
    refuse_settings: str = ""  # namespaces ("secure,global") whose `settings put` is denied
    hang: str = ""  # a shell command (its words) that never answers
    android: str = "current"  # the Android generation: a key of GENERATIONS
    # 1: the unit's adbd does not announce the shell protocol v2 whatever its generation (a
    # firmware built without it): adb runs every shell command raw, status 0, one stream.
    without_shell_v2: int = 0
    # 1: the unit refuses every uninstall and keeps the package (one that a device administrator
    # protects): PackageManager's DELETE_FAILED_DEVICE_POLICY_MANAGER, in the "Failure [CODE]"
    # form `pm` gives DELETE_FAILED_INTERNAL_ERROR in.
    keep_packages: int = 0

    STATES = ("ready", "unauthorized", "authorizing", "offline")

    @property
    def generation(self) -> Generation:
        return GENERATIONS[self.android]

    def refusal_text(self, package: str) -> str:
        return self.generation.refusals[self.refusal].format(package=package)

    def banner(self) -> bytes:
        props = f"ro.product.name=tirva_n6;ro.product.model={self.model};ro.product.device=n6;"
        features = self.generation.features
        if self.without_shell_v2:
            features = ",".join(f for f in features.split(",") if f and f != "shell_v2")
        return (f"device::{props}" + (f"features={features}" if features else "")).encode()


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
        self.files = {}  # path: bytes of the files adb pushed that are still on the unit
        os.makedirs(folder, exist_ok=True)
        self.save()

    def save(self):
        state = {"packages": sorted(self.packages), "settings": self.settings,
                 "services": self.services, "installs": self.installs,
                 "files": sorted(self.files)}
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
        self.pending = bytearray()  # received and not read yet
        self.ended = False  # the host closed the stream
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
        """The next n bytes from the host (fewer once it closed the stream); what arrived beyond
        them waits for the next read."""
        while len(self.pending) < n and not self.ended:
            chunk = self.incoming.get()
            if chunk is None:
                self.ended = True
            else:
                self.pending += chunk
        data, self.pending = bytes(self.pending[:n]), self.pending[n:]
        return data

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
        if kind == "sync":
            self.run_sync(stream)
        elif kind.startswith("shell") and "v2" in kind.split(","):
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
                return b"", b.generation.settings_denied, b.generation.settings_status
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
        if len(words) == 4 and words[:3] == ["pm", "install", "-r"]:
            return self.pm_install(words[3])
        if len(words) == 3 and words[:2] == ["pm", "uninstall"]:
            # Android 5 and 6's `pm uninstall` (Pm.runUninstall): "Success", or "Failure [" and
            # the status message (DELETE_FAILED_INTERNAL_ERROR for a package it lacks) "]".
            return self.package_command(["uninstall", words[2]], stream)
        if words[:1] == ["rm"]:
            # adb removes the APK it pushed: "rm 'PATH' </dev/null".
            with rec.lock:
                for path in words[1:]:
                    rec.files.pop(path, None)
                rec.save()
            return b"", b"", 0
        if words[:3] == ["pm", "list", "packages"]:
            with rec.lock:
                return "".join(f"package:{p}\n" for p in sorted(rec.packages)).encode(), b"", 0
        name = words[0] if words else ""
        return b"", f"/system/bin/sh: {name}: inaccessible or not found\n".encode(), 127

    def install(self, apk: bytes) -> str:
        """Keeps the APK and installs it as the package manager would: "Success" or the failure
        line. Called with the record locked."""
        rec, b = self.record, self.behaviour
        rec.keep_apk(apk)
        rec.save()
        package = package_of(apk)
        if b.install_failure:
            return b.install_failure
        if b.refusal:
            return b.refusal_text(package)
        if not package:
            return "Failure [INSTALL_PARSE_FAILED_NOT_APK]" if b.android == "5-6" else \
                "Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse package]"
        if package not in rec.packages:
            rec.packages.append(package)
        rec.save()
        return "Success"

    def pm_install(self, path: str):
        """`pm install -r PATH` of a file adb pushed (Android 5 and 6's Pm.runInstall: the
        "\\tpkg: PATH" line on standard error, then "Success" on standard output or the
        "Failure [...]" line on standard error, with status 0 or 1)."""
        rec = self.record
        with rec.lock:
            apk = rec.files.get(path)
            if apk is None:
                result = "Failure [INSTALL_FAILED_INVALID_URI]"
            else:
                result = self.install(apk)
        # Only ever run through the raw shell (a unit without shell_v2), where the two streams
        # arrive as one in the order written: given here as one.
        return b"", f"\tpkg: {path}\n{result}\n".encode(), 0 if result == "Success" else 1

    def run_sync(self, stream: Stream):
        """adb's file service (sync): requests of a 4-byte id and a 32-bit length; STAT of a
        path (answered with mode, size and time), SEND "PATH,MODE" then DATA blocks and DONE
        (answered OKAY, the file kept), QUIT."""
        rec = self.record
        while True:
            head = stream.read_bytes(8)
            if len(head) < 8:
                return
            ident, length = head[:4], struct.unpack("<I", head[4:])[0]
            if ident == b"QUIT":
                return
            body = stream.read_bytes(length)
            if ident == b"STAT":
                path = body.decode(errors="replace").rstrip("/")
                with rec.lock:
                    size = len(rec.files[path]) if path in rec.files else 0
                    mode = 0o100644 if path in rec.files else \
                        0o40771 if path in ("/data/local/tmp", "/sdcard") else 0
                stream.write(b"STAT" + struct.pack("<III", mode, size, int(time.time())))
            elif ident == b"SEND":
                path = body.decode(errors="replace").rpartition(",")[0]
                data = bytearray()
                while True:
                    part = stream.read_bytes(8)
                    if len(part) < 8:
                        return
                    pid, n = part[:4], struct.unpack("<I", part[4:])[0]
                    if pid == b"DONE":
                        break
                    data += stream.read_bytes(n)
                with rec.lock:
                    rec.files[path] = bytes(data)
                    rec.save()
                stream.write(b"OKAY" + struct.pack("<I", 0))
            else:
                message = b"unknown sync request"
                stream.write(b"FAIL" + struct.pack("<I", len(message)) + message)
                return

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
                if len(apk) < size:
                    rec.keep_apk(apk)
                    rec.save()
                    return b"Failure [INSTALL_FAILED_INVALID_APK: short stream]\n", b"", 1
                result = self.install(apk)
            return (result + "\n").encode(), b"", 0 if result == "Success" else 1
        if words[0] == "uninstall" and len(words) >= 2:
            with rec.lock:
                if words[-1] not in rec.packages:
                    return b"Failure [DELETE_FAILED_INTERNAL_ERROR]\n", b"", 1
                if self.behaviour.keep_packages:
                    return b"Failure [DELETE_FAILED_DEVICE_POLICY_MANAGER]\n", b"", 1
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
