#!/usr/bin/env python3
"""The benchmarks' own loopback server: the demo site's files, each HTML page
with a line of script that asks for /beacon?PAGE on the page's load event
(the moment the launcher's browser reports the document complete and a bare
WebKitWebView finishes loading), and for /focus?ID when an element with an
id gets the focus (how a benchmark sees the keyboard reach the play link).
It prints the port, then one line per request as it arrives, timed on the
monotonic clock:

    port PORT
    req TIME METHOD PATH
    beacon TIME PAGE
    focus TIME ID

PAGE is the page's path and query. Pages are sent with "Cache-Control:
no-store" so that no run is served from a cache.
"""
import http.server
import os
import sys
import threading
import time
import urllib.parse

SITE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "demo-site")
BEACON = (b"<script>addEventListener('load',function(){var r=new XMLHttpRequest();"
          b"r.open('GET','/beacon?'+encodeURIComponent(location.pathname+location.search));"
          b"r.send();});"
          b"addEventListener('focusin',function(e){var t=e.target;if(!t||!t.id)return;"
          b"var r=new XMLHttpRequest();r.open('GET','/focus?'+encodeURIComponent(t.id));"
          b"r.send();});</script>")
TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8",
         ".js": "text/javascript; charset=utf-8", ".png": "image/png"}
_out_lock = threading.Lock()


def emit(line):
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        t = time.monotonic()
        parts = urllib.parse.urlsplit(self.path)
        if parts.path in ("/beacon", "/focus"):
            emit("%s %.6f %s" % (parts.path[1:], t, urllib.parse.unquote(parts.query)))
            self.answer(204, "text/plain", b"")
            return
        emit("req %.6f GET %s" % (t, self.path))
        rel = urllib.parse.unquote(parts.path).lstrip("/")
        path = os.path.normpath(os.path.join(SITE, rel))
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not path.startswith(SITE + os.sep) or not os.path.isfile(path):
            self.answer(404, "text/plain", b"not found")
            return
        with open(path, "rb") as f:
            body = f.read()
        ext = os.path.splitext(path)[1]
        if ext == ".html":
            at = body.rfind(b"</body>")
            body = body[:at] + BEACON + body[at:] if at >= 0 else body + BEACON
        self.answer(200, TYPES.get(ext, "application/octet-stream"), body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(min(length, 1 << 20))
        self.do_GET()

    def answer(self, code, ctype, body):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    emit("port %d" % server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
