#!/usr/bin/env python3
"""Servers that fail in the ways a page load can fail, for the browser
control test:

  tls PORT     an HTTPS server whose certificate nobody vouches for
               (./tls, self-signed for 127.0.0.1)
  reset PORT   accepts a connection, then resets it
  closes PORT  reads what comes on a connection, then closes it without a
               reply, as a server behind a balancer does while it restarts
               (over http: no answer; over https: a handshake cut off)
  restarts PORT  the same until the file --up names exists, then serves a
               page titled "back"
  holds PORT   reads what comes on a connection (a secure handshake's first
               message), prints "held", and answers nothing until the file
               --release names exists; then closes it (a handshake cut off)

  serve_failures.py [--up FILE] [--release FILE]
      prints "tls N", "reset N", "closes N", "restarts N" and "holds N" once
      all listen
"""
import argparse
import http.server
import os
import socket
import ssl
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<!DOCTYPE html><title>tls</title><p>tls</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve_resets(sock):
    while True:
        conn, _ = sock.accept()
        # Closed with a zero linger: the peer gets a reset, not an end.
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()


BACK_BODY = b"<!DOCTYPE html><title>back</title><p>back."
BACK = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
        b"Cache-Control: no-store\r\nConnection: close\r\n"
        b"Content-Length: %d\r\n\r\n" % len(BACK_BODY)) + BACK_BODY


def close_or_serve(conn, up):
    with conn:
        conn.settimeout(10)
        try:
            conn.recv(65536)
            if up and os.path.exists(up):
                conn.sendall(BACK)
        except OSError:
            pass


_print_lock = threading.Lock()


def hold(conn, release):
    with conn:
        try:
            conn.settimeout(10)
            conn.recv(65536)
            with _print_lock:
                print("held", flush=True)
            for _ in range(3000):   # a minute at most
                if release and os.path.exists(release):
                    break
                time.sleep(0.02)
        except OSError:
            pass


def serve_holds(sock, release):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=hold, args=(conn, release), daemon=True).start()


def serve_closes(sock, up):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=close_or_serve, args=(conn, up), daemon=True).start()


def listener(serve, *args):
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    threading.Thread(target=serve, args=(sock,) + args, daemon=True).start()
    return sock.getsockname()[1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--up")
    ap.add_argument("--release")
    args = ap.parse_args()
    tls = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(HERE, "tls", "cert.pem"),
                            os.path.join(HERE, "tls", "key.pem"))
    tls.socket = context.wrap_socket(tls.socket, server_side=True)
    reset = listener(serve_resets)
    closes = listener(serve_closes, None)
    restarts = listener(serve_closes, args.up)
    holds = listener(serve_holds, args.release)
    print("tls %d" % tls.server_address[1], flush=True)
    print("reset %d" % reset, flush=True)
    print("closes %d" % closes, flush=True)
    print("restarts %d" % restarts, flush=True)
    print("holds %d" % holds, flush=True)
    try:
        tls.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
