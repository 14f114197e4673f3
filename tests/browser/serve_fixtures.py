#!/usr/bin/env python3
"""The browser control test's web server: the demo site as serve.py serves
it (same request log, same no-store pages and routes), with this folder's
fixtures under /t/ and one more route, /t/auth, that asks for credentials.

  serve_fixtures.py --log FILE     prints "port N" once it listens
"""
import argparse
import functools
import http.server
import os
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo-site")
sys.path.insert(0, DEMO)
import serve  # noqa: E402  (the demo site's handler)


class Handler(serve.Handler):
    def translate_path(self, path):
        parts = urllib.parse.urlsplit(path)
        if parts.path.startswith("/t/"):
            rel = urllib.parse.unquote(parts.path[len("/t/"):])
            return os.path.join(HERE, "fixtures", *[p for p in rel.split("/") if p not in ("", ".", "..")])
        return super().translate_path(path)

    def route(self, send_body):
        if urllib.parse.urlsplit(self.path).path == "/t/auth":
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
