#!/usr/bin/env python3
"""The demo operator's web server: serves this folder on the loopback address.

Pages are sent with "Cache-Control: no-store" so that a browser never shows a
stale copy between runs. With --log, every request line is appended to that
file (tests read it to see what the launcher asked for).
"""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    log_path = None

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_POST(self):
        # Forms may post; the demo answers like a GET of the same page.
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(min(length, 1 << 20))
        self.do_GET()

    def log_message(self, fmt, *args):
        if self.log_path:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write("%s %s\n" % (self.command, self.path))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=8733)
    ap.add_argument("--log")
    args = ap.parse_args()
    Handler.log_path = args.log
    root = os.path.dirname(os.path.abspath(__file__))
    handler = functools.partial(Handler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    print("demo site on http://127.0.0.1:%d/embed/3301/" % args.port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
