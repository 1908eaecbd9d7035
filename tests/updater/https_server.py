#!/usr/bin/env python3
"""Local HTTPS server for the updater's tests.

Usage: https_server.py DIR

Makes a throw-away test authority and a server certificate for 127.0.0.1 in DIR with openssl,
listens on 127.0.0.1 at a free port and prints the port on its first line. Every request is
answered from DIR/plan.json, read afresh each time: an object whose keys are request paths
(without the query) and whose values say how to answer:

  status   status code (default 200)
  body     file (relative to DIR) whose bytes are the body (default: none)
  length   "exact" (default), "none" (no Content-Length, the body ends when the connection
           closes) or a number to announce instead of the real length
  headers  further header lines, {"Location": "..."}
  pieces   sizes in bytes to send the body in, each flushed and followed by a short pause
  stall    true: send the head, then nothing until the client goes away
  gate     file (relative to DIR): after the first piece, wait until it exists (at most 60 s)
           before sending the rest, so a test can look at a transfer while it is under way

Each request is appended to DIR/requests.log as one line: the path with its query.
"""

import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

DIR = sys.argv[1]


def openssl(*args):
    subprocess.run(["openssl", *args], cwd=DIR, check=True, capture_output=True)


def make_certificates():
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Dizirev updater test authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(DIR, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(os.path.join(DIR, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        try:
            with open(os.path.join(DIR, "plan.json")) as f:
                plan = json.load(f)
        except FileNotFoundError:
            plan = {}
        route = plan.get(self.path.split("?", 1)[0])
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b""
        if "body" in route:
            with open(os.path.join(DIR, route["body"]), "rb") as f:
                body = f.read()
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        length = route.get("length", "exact")
        if length == "exact":
            self.send_header("Content-Length", str(len(body)))
        elif length != "none":
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.flush()
        if route.get("stall"):
            time.sleep(60)
            return
        pieces = route.get("pieces", [len(body)])
        gate = route.get("gate")
        at = 0
        try:
            for index, size in enumerate(pieces):
                if gate and index == 1:
                    waited = 0.0
                    while not os.path.exists(os.path.join(DIR, gate)) and waited < 60:
                        time.sleep(0.02)
                        waited += 0.02
                self.wfile.write(body[at:at + size])
                self.wfile.flush()
                at += size
                if len(pieces) > 1:
                    time.sleep(0.05)
            if at < len(body):
                self.wfile.write(body[at:])
        except OSError:
            pass


def main():
    make_certificates()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(DIR, "server.pem"), os.path.join(DIR, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
