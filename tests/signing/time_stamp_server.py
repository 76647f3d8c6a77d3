#!/usr/bin/env python3
"""A local RFC 3161 time-stamp server for the signing tests: answers each POSTed time-stamp
request with `openssl ts -reply`, signed by the test's time-stamping certificate.

  time_stamp_server.py KEYS_DIR    (tests/signing/make_keys.sh made it)

Listens on a free loopback port and prints that port as its first line; runs until ended.
"""
import http.server
import os
import subprocess
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: time_stamp_server.py KEYS_DIR")
    config = os.path.join(os.path.abspath(sys.argv[1]), "tsa.cnf")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            r = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile",
                                "/dev/stdin", "-out", "/dev/stdout"],
                               input=query, capture_output=True)
            ok = r.returncode == 0 and r.stdout
            self.send_response(200 if ok else 500)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(r.stdout) if ok else 0))
            self.end_headers()
            if ok:
                self.wfile.write(r.stdout)
            print(f"time stamp: {'given' if ok else 'refused'}", file=sys.stderr, flush=True)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
