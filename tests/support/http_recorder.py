#!/usr/bin/env python3
"""A real HTTP server on loopback that records every request it receives.

Usage: http_recorder.py LOGFILE [--status CODE] [--location URL] [--drop-after N]
                        [--fail-after N] [--silent] [--tls-cert FILE --tls-key FILE]
Prints the chosen port on the first line of stdout, then serves until killed.
Each request is appended to LOGFILE as one JSON line with the method, the raw
request target (bytes as hex and as latin-1 text), the headers and the body
(hex). --status answers every request with CODE; --fail-after N answers the
requests after the first N with 500; --drop-after N closes the connection
without an answer on the requests after the first N. --location adds that
Location header to every answer (with --status 301 or 302: a moved server).
--silent records each request and then never answers it. --tls-cert and
--tls-key serve HTTPS with that certificate and key (a client that does not
trust them is refused in the handshake, before any request is read).
"""
import argparse
import http.server
import json
import os
import socketserver
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("--status", type=int, default=200)
    ap.add_argument("--fail-after", type=int, default=-1)
    ap.add_argument("--drop-after", type=int, default=-1)
    ap.add_argument("--location")
    ap.add_argument("--silent", action="store_true")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    args = ap.parse_args()
    count = {"n": 0}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            count["n"] += 1
            raw = self.path.encode("latin-1")
            with open(args.log, "a") as f:
                f.write(json.dumps({
                    "method": self.command,
                    "target_hex": raw.hex(),
                    "target": self.path,
                    "headers": [[k, v] for k, v in self.headers.items()],
                    "body_hex": body.hex(),
                }) + "\n")
            n = count["n"]
            if args.silent:
                while True:
                    time.sleep(3600)
            if args.drop_after >= 0 and n > args.drop_after:
                self.close_connection = True
                self.connection.shutdown(2)
                return
            status = args.status
            if args.fail_after >= 0 and n > args.fail_after:
                status = 500
            answer = b"OK"
            self.send_response(status)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(answer)))
            self.send_header("Set-Cookie", "session=abc")
            if args.location:
                self.send_header("Location", args.location)
            self.end_headers()
            self.wfile.write(answer)

        do_GET = handle_any
        do_POST = handle_any

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    srv = Server(("127.0.0.1", 0), Handler)
    if args.tls_cert:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        srv.socket = context.wrap_socket(srv.socket, server_side=True)
    print(srv.server_address[1], flush=True)

    # A crashed test must not leave its server behind: end with the parent.
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    srv.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
