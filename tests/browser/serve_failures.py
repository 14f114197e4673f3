#!/usr/bin/env python3
"""Servers that fail in the ways a page load can fail, for the browser
control test:

  tls PORT     an HTTPS server whose certificate nobody vouches for
               (./tls, self-signed for 127.0.0.1)
  reset PORT   accepts a connection, then resets it

  serve_failures.py     prints "tls N" and "reset N" once both listen
"""
import http.server
import os
import socket
import ssl
import struct
import sys
import threading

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


def main():
    tls = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(HERE, "tls", "cert.pem"),
                            os.path.join(HERE, "tls", "key.pem"))
    tls.socket = context.wrap_socket(tls.socket, server_side=True)
    reset = socket.socket()
    reset.bind(("127.0.0.1", 0))
    reset.listen(16)
    threading.Thread(target=serve_resets, args=(reset,), daemon=True).start()
    print("tls %d" % tls.server_address[1], flush=True)
    print("reset %d" % reset.getsockname()[1], flush=True)
    try:
        tls.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
