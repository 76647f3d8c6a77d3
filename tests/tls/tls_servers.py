#!/usr/bin/env python3
"""The local servers of the TLS tests, all in one process, on loopback ports chosen by the system.

  good, self-signed, wrong-host, expired, not-yet-valid
                                          HTTPS with <name>.crt/.key from the certificate folder,
                                          serving the files of the content folder
  plain                                   plain HTTP serving the same files; /_requests answers
                                          how many other requests it has had
  redirect                                HTTPS (good certificate) answering every GET with a
                                          302 to the same path on the plain server

Writes "<name> <port>" lines to the ports file once every server listens, then serves until it
is ended. Each server listens on 127.0.0.1 and, where the system has it, on ::1 with the same
port, so "localhost" reaches it whichever address the client tries first.
"""
import argparse
import functools
import http.server
import os
import socket
import ssl
import sys
import threading

TLS_SERVERS = ("good", "self-signed", "wrong-host", "expired", "not-yet-valid")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PlainHandler(QuietHandler):
    """Counts what reaches plain HTTP, so a test can tell that nothing was sent in clear."""

    lock = threading.Lock()
    requests = 0

    def do_GET(self):
        if self.path == "/_requests":
            with PlainHandler.lock:
                body = str(PlainHandler.requests).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with PlainHandler.lock:
            PlainHandler.requests += 1
        super().do_GET()


def redirect_handler(plain_port):
    class RedirectHandler(QuietHandler):
        def do_GET(self):
            self.send_response(302)
            self.send_header("Location", f"http://localhost:{plain_port}{self.path}")
            self.send_header("Content-Length", "0")
            self.end_headers()

    return RedirectHandler


class Server(http.server.ThreadingHTTPServer):
    """Takes the TLS handshake in the connection's own thread: a client that refuses the
    certificate (or never speaks) holds up no one else."""

    daemon_threads = True

    def __init__(self, address, handler, family=socket.AF_INET, tls=None):
        self.address_family = family
        self.tls = tls
        super().__init__(address, handler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()

    def finish_request(self, request, client_address):
        if self.tls:
            try:
                request.settimeout(30)
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return  # the client refused us: exactly what most of these servers are for
        try:
            super().finish_request(request, client_address)
        finally:
            if self.tls:
                request.close()

    def handle_error(self, request, client_address):
        pass  # a client that goes away mid-answer is no error of the server's


def serve(make_server, port):
    """Starts the server on 127.0.0.1 (port 0: any) and, if possible, on ::1 with the same port."""
    servers = [make_server(("127.0.0.1", port), socket.AF_INET)]
    port = servers[0].server_address[1]
    try:
        servers.append(make_server(("::1", port), socket.AF_INET6))
    except OSError:
        pass  # no IPv6 loopback here
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    return port


def tls_context(certs, name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(certs, name + ".crt"), os.path.join(certs, name + ".key"))
    return ctx


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", required=True)
    parser.add_argument("--content", required=True)
    parser.add_argument("--ports-file", required=True)
    args = parser.parse_args()

    files = functools.partial(QuietHandler, directory=args.content)
    plain_files = functools.partial(PlainHandler, directory=args.content)
    ports = {}
    for name in TLS_SERVERS:
        ctx = tls_context(args.certs, name)
        ports[name] = serve(lambda a, f, ctx=ctx: Server(a, files, f, ctx), 0)
    ports["plain"] = serve(lambda a, f: Server(a, plain_files, f), 0)
    good = tls_context(args.certs, "good")
    to_plain = redirect_handler(ports["plain"])
    ports["redirect"] = serve(lambda a, f: Server(a, to_plain, f, good), 0)

    tmp = args.ports_file + ".tmp"
    with open(tmp, "w") as f:
        f.writelines(f"{name} {port}\n" for name, port in ports.items())
    os.replace(tmp, args.ports_file)
    sys.stdout.close()
    threading.Event().wait()


if __name__ == "__main__":
    main()
