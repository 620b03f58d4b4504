#!/usr/bin/env python3
"""A server on loopback that accepts connections and then stops answering.

Usage: stall_server.py [--smtp]
Prints the chosen port on the first line of stdout, then serves until killed
or until the process that started it is gone. Plain: reads whatever comes
and never answers. --smtp: greets, answers the EHLO (offering STARTTLS and
AUTH LOGIN) and then never answers again.
"""
import argparse
import os
import socket
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--smtp", action="store_true")
    args = ap.parse_args()
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    print(srv.getsockname()[1], flush=True)

    def serve(conn):
        try:
            if args.smtp:
                conn.sendall(b"220 localhost ESMTP\r\n")
                line = b""
                while not line.endswith(b"\n"):
                    chunk = conn.recv(1)
                    if not chunk:
                        return
                    line += chunk
                conn.sendall(b"250-localhost\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n")
            while conn.recv(4096):
                pass
        except OSError:
            pass

    def accept():
        while True:
            conn, _ = srv.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    # A crashed test must not leave its server behind: end with the parent.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
