#!/usr/bin/env python3
"""A stand-in for the maker's manifest service, its component server and Google's
Platform-Tools download, on 127.0.0.1, for the simulation and the end-to-end tests.

  GET /api/activator/download?device_id=ID   the manifest for that unit
  GET /components/<name>.apk                 a component (a small fake APK naming its package)
  GET /android/repository/platform-tools-latest-windows.zip
                                             an archive holding the simulated adb
  GET /_sim/set?manifest=MODE&component=MODE&tools=MODE
                                             switches the failure cases (see MODES); component=paced
                                             sends each component over PACED_SECONDS, so that a
                                             download shows a progress line as on a slow line
  GET /_sim/requests                         the request lines seen so far, one per line

Standard library only. The chosen port is written to --port-file once the server listens.
"""
import argparse
import io
import json
import os
import sys
import threading
import time
import urllib.parse
import warnings
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Failure switches. "ok" is the normal behaviour.
MODES = {
    # 403 (a filter), 407 (a proxy that wants a sign-in), 503, and html: a hotel's sign-in page
    # answered with status 200 where the manifest was asked for.
    "manifest": {"ok", "404", "403", "407", "500", "503", "html", "bad-json", "slow", "empty"},
    "component": {"ok", "404", "stall", "short", "paced"},
    # slow-unpack: the archive's first AdbWinApi.dll is 256 MiB of zeros (256 KiB packed), which a
    # later copy of the name replaces: unpacking takes long enough to close the window meanwhile.
    "tools": {"ok", "404", "403", "503", "html", "stall", "corrupt", "missing-dll", "slow-unpack"},
}

# What a hotel's or a public WiFi's network answers in place of any address until one signs in.
SIGN_IN_PAGE = (b"<!DOCTYPE html>\n<html><head><title>Guest WiFi</title></head>"
                b"<body><form>Please sign in to use the internet.</form></body></html>\n")

# A paced component arrives in pieces spread over this long: more than the program's three
# seconds between two progress lines, so at least one shows.
PACED_SECONDS = 4.5
PACED_PIECE = 64 * 1024

# The packages each component installs; the simulated adb reads "package=" from the file.
COMPONENTS = {
    "wifi_enabler": "com.tirva.wifi.enabler",
    "hidden_settings": "com.tirva.hidden.settings",
}


def fake_apk(package: str, size: int = 3 * 1024 * 1024) -> bytes:
    head = f"PK\x03\x04 fake apk\npackage={package}\n".encode()
    filler = bytes((i * 7 + 3) & 0xFF for i in range(4096))
    body = (filler * (size // len(filler) + 1))[: max(0, size - len(head))]
    return head + body


def manifest_for(base: str, device_id: str) -> dict:
    def comp(name):
        return f"{base}/components/{name}.apk"

    return {
        "device_id": device_id,
        "steps": [
            {"name": "WiFi enabler", "url": comp("wifi_enabler"), "adb": "install -r {apk}"},
            {"name": "Hidden settings", "url": comp("hidden_settings"), "adb": "install -r {apk}"},
            {"name": "Feature switch", "adb": "shell settings put global tirva_hidden_features 1"},
        ],
        "uninstall_steps": [
            {"name": "Feature switch", "adb": "shell settings put global tirva_hidden_features 0"},
            {"name": "Hidden settings", "adb": "uninstall com.tirva.hidden.settings"},
            {"name": "WiFi enabler", "adb": "uninstall com.tirva.wifi.enabler"},
        ],
    }


def image_head(text: bytes) -> bytes:
    """The start of a Windows image, as the program checks each file of an adb set: the "MZ"
    header whose offset field (0x3C) points at the "PE\\0\\0" signature and a file header."""
    head = bytearray(0x80 + 24)
    head[0:2] = b"MZ"
    head[0x3C:0x40] = (0x80).to_bytes(4, "little")
    head[0x80:0x84] = b"PE\0\0"
    return bytes(head) + text


def tools_zip(adb_path: str, mode: str) -> bytes:
    out = io.BytesIO()
    with warnings.catch_warnings(), zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        warnings.simplefilter("ignore")  # slow-unpack repeats a name on purpose
        if mode == "slow-unpack":
            with z.open("platform-tools/AdbWinApi.dll", "w") as f:
                zeros = bytes(1 << 20)
                for _ in range(256):
                    f.write(zeros)
        z.writestr("platform-tools/NOTICE.txt", "Simulated Platform-Tools\n")
        with open(adb_path, "rb") as f:
            z.writestr("platform-tools/adb.exe", f.read())
        z.writestr("platform-tools/AdbWinApi.dll", image_head(b"simulated AdbWinApi\n"))
        if mode != "missing-dll":
            z.writestr("platform-tools/AdbWinUsbApi.dll", image_head(b"simulated AdbWinUsbApi\n"))
    data = out.getvalue()
    if mode == "corrupt":
        data = data[: len(data) // 2]
    return data


class State:
    def __init__(self, adb_path: str):
        self.adb_path = adb_path
        self.modes = {k: "ok" for k in MODES}
        self.requests = []
        self.lock = threading.Lock()
        self.components = {name: fake_apk(pkg) for name, pkg in COMPONENTS.items()}
        self.tools = {}  # archive bytes by mode


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state: State = None  # set by main()

    def log_message(self, fmt, *args):
        # One line per answer into the service's own log file (simctl.sh), never the tests' output,
        # with the time to the millisecond so a slow or missing answer can be placed.
        sys.stderr.write(f"{time.strftime('%H:%M:%S')}.{int(time.time() * 1000) % 1000:03d} "
                         f"{self.address_string()} {fmt % args}\n")

    def send_body(self, status: int, body: bytes, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_paced(self, body: bytes):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        pieces = max(1, (len(body) + PACED_PIECE - 1) // PACED_PIECE)
        for i in range(pieces):
            self.wfile.write(body[i * PACED_PIECE : (i + 1) * PACED_PIECE])
            self.wfile.flush()
            if i + 1 < pieces:
                time.sleep(PACED_SECONDS / pieces)

    def stall(self, announced: int):
        self.send_response(200)
        self.send_header("Content-Length", str(announced))
        self.end_headers()
        self.wfile.write(b"PK")
        self.wfile.flush()
        time.sleep(120)
        self.close_connection = True

    def do_GET(self):
        st = self.state
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        with st.lock:
            st.requests.append(self.path)
            modes = dict(st.modes)

        if url.path == "/_sim/set":
            for key, values in query.items():
                if key not in MODES or values[-1] not in MODES[key]:
                    return self.send_body(400, f"unknown switch {key}\n".encode())
            with st.lock:
                for key, values in query.items():
                    st.modes[key] = values[-1]
                st.requests.clear()
            return self.send_body(200, b"ok\n", "text/plain")

        if url.path == "/_sim/requests":
            with st.lock:
                text = "".join(r + "\n" for r in st.requests if not r.startswith("/_sim/"))
            return self.send_body(200, text.encode(), "text/plain")

        if url.path == "/api/activator/download":
            mode = modes["manifest"]
            ids = query.get("device_id", [])
            if mode.isdigit() or len(ids) != 1:
                return self.send_body(int(mode) if mode.isdigit() else 400, b"")
            if mode == "html":
                return self.send_body(200, SIGN_IN_PAGE, "text/html; charset=utf-8")
            base = f"http://{self.headers.get('Host', '127.0.0.1')}"
            body = json.dumps(manifest_for(base, ids[0]), indent=1).encode()
            if mode == "bad-json":
                body = body[: len(body) // 2]
            if mode == "empty":
                body = b""
            if mode == "slow":
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for i in range(0, len(body), 16):
                    self.wfile.write(body[i : i + 16])
                    self.wfile.flush()
                    time.sleep(1)
                return
            return self.send_body(200, body, "application/json")

        if url.path.startswith("/components/") and url.path.endswith(".apk"):
            name = url.path[len("/components/") : -len(".apk")]
            data = st.components.get(name)
            mode = modes["component"]
            if data is None or mode == "404":
                return self.send_body(404, b"")
            if mode == "stall":
                return self.stall(len(data))
            if mode == "short":
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
                self.close_connection = True
                return
            if mode == "paced":
                return self.send_paced(data)
            return self.send_body(200, data)

        if url.path == "/android/repository/platform-tools-latest-windows.zip":
            mode = modes["tools"]
            if mode.isdigit():
                return self.send_body(int(mode), b"")
            if mode == "html":
                return self.send_body(200, SIGN_IN_PAGE, "text/html; charset=utf-8")
            if mode == "stall":
                return self.stall(1 << 20)
            with st.lock:  # built once per mode: the large one takes a second
                if mode not in st.tools:
                    st.tools[mode] = tools_zip(st.adb_path, mode)
                body = st.tools[mode]
            return self.send_body(200, body, "application/zip")

        return self.send_body(404, b"")


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that hangs up early (a cancelled download) is part of the tests.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file", help="write the listening port here")
    ap.add_argument("--adb", required=True, help="the simulated adb.exe to serve in the archive")
    args = ap.parse_args()

    Handler.state = State(args.adb)
    server = Server(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(f"simulated services on http://127.0.0.1:{port}", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
