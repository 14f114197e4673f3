#!/usr/bin/env python3
"""The browser control test's web server: the demo site as serve.py serves
it (same request log, same no-store pages and routes), with this folder's
fixtures under /t/ and these routes:

  /t/auth                    asks for credentials;
  /t/slow?ms=N               a small page titled "slow", answered after N ms;
  /t/held?kind=K&id=N        an attachment "keep.bin" whose first 64 KB come at
                             once; the rest waits until /t/release?id=N is asked
                             for (or 60 s). K says how it ends:
                               length    Content-Length 256 KB, HTTP/1.0: cut
                               length11  the same over HTTP/1.1: cut
                               chunked   chunked, cut inside a chunk
                               whole     chunked, sent whole (HELD_BODY)

  serve_fixtures.py --log FILE     prints "port N" once it listens
"""
import argparse
import functools
import http.server
import os
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo-site")
sys.path.insert(0, DEMO)
import serve  # noqa: E402  (the demo site's handler)

PART = bytes(range(256)) * 256          # 64 KB
HELD_BODY = PART * 4                    # what /t/held?kind=whole sends
_released = {}
_released_lock = threading.Lock()


def released(key):
    with _released_lock:
        return _released.setdefault(key, threading.Event())


class Handler(serve.Handler):
    def translate_path(self, path):
        parts = urllib.parse.urlsplit(path)
        if parts.path.startswith("/t/"):
            rel = urllib.parse.unquote(parts.path[len("/t/"):])
            return os.path.join(HERE, "fixtures", *[p for p in rel.split("/") if p not in ("", ".", "..")])
        return super().translate_path(path)

    def held(self, kind, key):
        chunked = kind in ("chunked", "whole")
        if kind != "length":
            self.protocol_version = "HTTP/1.1"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", "attachment; filename=keep.bin")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(HELD_BODY)))
        self.send_header("Connection", "close")
        self.end_headers()
        if chunked:
            # One chunk for the whole body; cut inside it, or sent whole.
            self.wfile.write(b"%x\r\n" % len(HELD_BODY) + PART)
        else:
            self.wfile.write(PART)
        self.wfile.flush()
        released(key).wait(60)
        if kind == "whole":
            self.wfile.write(HELD_BODY[len(PART):] + b"\r\n0\r\n\r\n")
            self.wfile.flush()
        self.close_connection = True

    def route(self, send_body):
        parts = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(parts.query))
        if parts.path == "/t/held" and send_body:
            self.held(query.get("kind", "length"), query.get("id", ""))
            return True
        if parts.path == "/t/release":
            released(query.get("id", "")).set()
            self.send_response(204)
            self.end_headers()
            return True
        if parts.path == "/t/slow":
            time.sleep(int(query.get("ms", "0")) / 1000)
            body = b"<!DOCTYPE html><title>slow</title><p>slow"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if send_body:
                self.wfile.write(body)
            return True
        if parts.path == "/t/auth":
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="vornak"')
            self.send_header("Content-Type", "text/html; charset=utf-8")
            body = b"<!DOCTYPE html><title>denied</title><p>denied</p>"
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if send_body:
                self.wfile.write(body)
            return True
        return super().route(send_body)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    Handler.log_file = open(args.log, "a", encoding="utf-8")
    handler = functools.partial(Handler, directory=os.path.abspath(DEMO))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
