#!/usr/bin/env python3
"""The demo operator's web server: serves this folder on the loopback address.

Pages are sent with "Cache-Control: no-store" so that a browser never shows a
stale copy between runs, and with "X-UA-Compatible: IE=edge" so that the
Windows browser control renders them in its newest document mode (it picks
an old one unless told). With --log, every request is appended to that file
as one "METHOD PATH" line, flushed at once (tests read it while we run).

With --cookie-log, each request that carries cookies is appended there as
"METHOD PATH<TAB>COOKIE-HEADER".

Besides the files there are these routes for tests:
  /redirect-to-game  302 to a game address, as an operator's login may do;
  /download          a small file sent as an attachment;
  /download-cut      an attachment "cut.bin" of 4 MB whose first 64 KB come at
                     once; its connection then stays open, and breaks off
                     when /download-cut/release is asked for (or after 60 s);
  /download-cut/release  lets the (next) held /download-cut break off.
"""
import argparse
import functools
import http.server
import os
import sys
import threading
import urllib.parse

GAME_AFTER_REDIRECT = "/game/?client=1&via=redirect"
DOWNLOAD_BODY = "Vornak demo download.\n".encode("utf-8")
CUT_PART = bytes(range(256)) * 256   # the 64 KB that /download-cut sends
CUT_LENGTH = 4 << 20                 # of the 4 MB it announces


class Handler(http.server.SimpleHTTPRequestHandler):
    log_file = None
    cookie_log_file = None
    log_lock = threading.Lock()
    cut_release = threading.Semaphore(0)

    # Explicit types: the platform's mimetypes table varies between hosts.
    extensions_map = {
        ".html": "text/html; charset=utf-8",
        ".js": "text/javascript; charset=utf-8",
        ".css": "text/css; charset=utf-8",
        ".png": "image/png",
        ".txt": "text/plain; charset=utf-8",
        "": "application/octet-stream",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-UA-Compatible", "IE=edge")
        super().end_headers()

    def do_GET(self):
        if not self.route(send_body=True):
            super().do_GET()

    def do_HEAD(self):
        if not self.route(send_body=False):
            super().do_HEAD()

    def do_POST(self):
        # Forms may post; the demo answers like a GET of the same address.
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(min(length, 1 << 20))
        self.do_GET()

    def route(self, send_body):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/redirect-to-game":
            self.send_response(302)
            self.send_header("Location", GAME_AFTER_REDIRECT)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return True
        if path == "/download":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Disposition", "attachment; filename=demo.txt")
            self.send_header("Content-Length", str(len(DOWNLOAD_BODY)))
            self.end_headers()
            if send_body:
                self.wfile.write(DOWNLOAD_BODY)
            return True
        if path == "/download-cut":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", "attachment; filename=cut.bin")
            self.send_header("Content-Length", str(CUT_LENGTH))
            self.end_headers()
            if send_body:
                self.wfile.write(CUT_PART)
                self.wfile.flush()
                Handler.cut_release.acquire(timeout=60)
            self.close_connection = True
            return True
        if path == "/download-cut/release":
            Handler.cut_release.release()
            self.send_response(204)
            self.end_headers()
            return True
        return False

    def log_request(self, code="-", size="-"):
        # Called once per answered request (errors included), unlike
        # log_message, which send_error calls a second time.
        if self.log_file:
            with self.log_lock:
                self.log_file.write("%s %s\n" % (self.command, self.path))
                self.log_file.flush()
        cookie = self.headers.get("Cookie")
        if self.cookie_log_file and cookie:
            with self.log_lock:
                self.cookie_log_file.write("%s %s\t%s\n" % (self.command, self.path, cookie))
                self.cookie_log_file.flush()

    def log_message(self, fmt, *args):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=8733, help="0 picks a free port")
    ap.add_argument("--log")
    ap.add_argument("--cookie-log")
    args = ap.parse_args()
    if args.log:
        Handler.log_file = open(args.log, "a", encoding="utf-8")
    if args.cookie_log:
        Handler.cookie_log_file = open(args.cookie_log, "a", encoding="utf-8")
    root = os.path.dirname(os.path.abspath(__file__))
    handler = functools.partial(Handler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    # The real port, so that a caller that asked for port 0 can find us.
    print("demo site on http://127.0.0.1:%d/embed/3301/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
