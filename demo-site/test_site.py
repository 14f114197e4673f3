#!/usr/bin/env python3
"""Checks the demo operator site as serve.py serves it.

Starts serve.py on a free port with a request log, fetches the pages, checks
where each clickable element leads, that each page asks the Windows browser
control for its newest document mode, and what the server answers, then
stops the server. Standard library only; exits non-zero if any check fails.
"""
import glob
import html.parser
import http.client
import os
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN = "/embed/3301/"

# Page, element id, where it must lead: "game" (address holds "client=1"
# after its first character), "stay" (it must not), None (just present).
ELEMENTS = [
    (MAIN, "play", "game"),
    (MAIN, "form-get-go", "game"),
    (MAIN, "form-post-go", "game"),
    (MAIN, "script-go", "game"),
    (MAIN, "ten-link", "game"),
    (MAIN + "frame.html", "frame-go", "game"),
    (MAIN + "later.html", "later-target", "game"),
    (MAIN, "news-link", "stay"),
    (MAIN, "caps-link", "stay"),
    (MAIN + "news.html", "back-link", "stay"),
    (MAIN, "uptime", None),
    (MAIN, "loaded-at", None),
    ("/game/", "address", None),
    ("/game/", "lastkey", None),
]

# How a game-starting element must send its request.
METHODS = {"form-get-go": "GET", "form-post-go": "POST"}

# Path, status, content type, text it must hold, text it must not hold.
PAGES = [
    (MAIN, 200, "text/html", "frame.html", "alert("),
    (MAIN + "frame.html", 200, "text/html", "frame-go", None),
    (MAIN + "news.html", 200, "text/html", "back-link", None),
    (MAIN + "alert.html", 200, "text/html", "alert(", None),
    (MAIN + "later.html", 200, "text/html", "location.href", None),
    (MAIN + "page.css", 200, "text/css", "body", None),
    ("/game/", 200, "text/html", "<canvas", None),
    ("/game/?Client=1&via=caps", 200, "text/html", "<canvas", None),
    ("/game/alert.html", 200, "text/html", "alert('game alert')", None),
    ("/no-such-page.html", 404, None, None, None),
]


class Elements(html.parser.HTMLParser):
    """Collects elements that have an id, with their form and text."""

    VOID = {"input", "br", "img", "meta", "link", "hr"}

    def __init__(self):
        super().__init__()
        self.by_id = {}
        self.form = None
        self.select = None
        self.text_of = None

    def handle_starttag(self, tag, attrs):
        a = {k: (v or "") for k, v in attrs}
        if tag == "form":
            self.form = {"attrs": a, "fields": []}
        elif tag == "input" and self.form is not None and a.get("name"):
            self.form["fields"].append((a["name"], a.get("value", "")))
        elif tag == "select" and self.form is not None:
            self.select = a.get("name")
        elif tag == "option" and self.select:
            # Without a "selected" option the browser sends the first one.
            self.form["fields"].append((self.select, a.get("value", "")))
            self.select = None
        if "id" in a:
            self.by_id[a["id"]] = {"tag": tag, "attrs": a, "form": self.form, "text": ""}
            if tag not in self.VOID:
                self.text_of = (a["id"], tag)

    def handle_endtag(self, tag):
        if tag == "form":
            self.form = None
        if self.text_of and self.text_of[1] == tag:
            self.text_of = None

    def handle_data(self, data):
        if self.text_of:
            self.by_id[self.text_of[0]]["text"] += data


class HeadStart(html.parser.HTMLParser):
    """The first element inside <head>, as (tag, {attribute: value})."""

    def __init__(self):
        super().__init__()
        self.in_head = False
        self.first = None

    def handle_starttag(self, tag, attrs):
        if tag == "head":
            self.in_head = True
        elif self.in_head and self.first is None:
            self.first = (tag, {k: v for k, v in attrs})


def destination(page, el):
    """The method and address a click on the element requests."""
    a = el["attrs"]
    if el["tag"] == "a":
        return "GET", urllib.parse.urljoin(page, a["href"])
    if el["tag"] == "button" and "data-href" in a:   # the page's script navigates there
        return "GET", urllib.parse.urljoin(page, a["data-href"])
    if el["tag"] == "button" and el["form"]:
        form = el["form"]["attrs"]
        action = urllib.parse.urljoin(page, form.get("action", page))
        if form.get("method", "get").lower() == "post":
            return "POST", action
        # A GET form replaces the action's query with its fields.
        query = urllib.parse.urlencode(el["form"]["fields"])
        return "GET", action.split("?", 1)[0] + "?" + query
    return "GET", urllib.parse.urljoin(page, el["text"].strip())


class Site:
    def __init__(self):
        self.log = tempfile.NamedTemporaryFile(prefix="demo-site-", suffix=".log", delete=False).name
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "serve.py"), "--port", "0", "--log", self.log],
            stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()   # "demo site on http://127.0.0.1:PORT/..."
        self.port = urllib.parse.urlsplit(line.split()[-1]).port
        self.sent = []
        self.answers = []

    def fetch(self, path, method="GET", body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request(method, path, body=body, headers=headers or {})
        r = conn.getresponse()
        data = r.read().decode("utf-8", "replace")
        conn.close()
        self.sent.append("%s %s" % (method, path))
        self.answers.append((path, r.getheader("Cache-Control"), r.getheader("X-UA-Compatible")))
        return r.status, r, data

    def logged(self):
        with open(self.log, encoding="utf-8") as f:
            return f.read().splitlines()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()
        os.unlink(self.log)


def main():
    results = []

    def check(name, ok, detail=""):
        results.append(ok)
        print("%s  %s%s" % ("ok  " if ok else "FAIL", name, "" if ok or not detail else "  (%s)" % detail))

    site = Site()
    try:
        bodies = {}
        for path, status, ctype, must, must_not in PAGES:
            code, r, body = site.fetch(path)
            bodies[path] = body
            got_type = r.getheader("Content-Type") or ""
            check("GET %s" % path,
                  code == status and (ctype is None or got_type.startswith(ctype))
                  and (must is None or must in body) and (must_not is None or must_not not in body),
                  "status %d, type %r" % (code, got_type))

        # The document mode, declared before anything else in every page of
        # the site, since the control applies it only there.
        for page in sorted(glob.glob(os.path.join(HERE, "**", "*.html"), recursive=True)):
            path = "/" + os.path.relpath(page, HERE).replace(os.sep, "/")
            _, _, body = site.fetch(path)
            head = HeadStart()
            head.feed(body)
            check("%s starts its head with the X-UA-Compatible meta" % path,
                  head.first == ("meta", {"http-equiv": "X-UA-Compatible", "content": "IE=edge"}),
                  "first element %r" % (head.first,))

        parsed = {}
        for page, el_id, leads in ELEMENTS:
            if page not in parsed:
                parsed[page] = Elements()
                parsed[page].feed(bodies[page])
            el = parsed[page].by_id.get(el_id)
            if el is None:
                check("#%s on %s" % (el_id, page), False, "missing")
                continue
            if leads is None:
                check("#%s on %s" % (el_id, page), True)
                continue
            method, address = destination(page, el)
            if leads == "game":
                ok = (address.find("client=1", 1) >= 1 and address.startswith("/game/")
                      and method == METHODS.get(el_id, "GET") and "target" not in el["attrs"])
            else:
                ok = "client=1" not in address
            check("#%s on %s leads %s: %s %s" % (el_id, page, leads, method, address), ok)

        post_path = "/game/?client=1&via=post"
        code, _, body = site.fetch(post_path, "POST", "hero=x&server=1",
                                   {"Content-Type": "application/x-www-form-urlencoded"})
        check("POST %s answers the game page" % post_path,
              code == 200 and body == bodies["/game/"], "status %d" % code)

        code, r, _ = site.fetch("/redirect-to-game")
        check("/redirect-to-game is a 302 to the game",
              code == 302 and r.getheader("Location") == "/game/?client=1&via=redirect",
              "status %d, Location %r" % (code, r.getheader("Location")))

        code, r, body = site.fetch("/download")
        disposition = r.getheader("Content-Disposition") or ""
        check("/download is an attachment",
              code == 200 and disposition.startswith("attachment") and body,
              "status %d, Content-Disposition %r" % (code, disposition))

        unstored = [p for p, cc, _ in site.answers if cc != "no-store"]
        check("every answer has Cache-Control: no-store", not unstored, ", ".join(unstored))
        undeclared = [p for p, _, mode in site.answers if mode != "IE=edge"]
        check("every answer has X-UA-Compatible: IE=edge", not undeclared, ", ".join(undeclared))

        # One line per request, in order, POST included: nothing lost, nothing doubled.
        logged = site.logged()
        check("log holds \"POST %s\"" % post_path, "POST " + post_path in logged)
        check("log lists each request once", logged == site.sent,
              "logged %d lines for %d requests" % (len(logged), len(site.sent)))
    finally:
        site.stop()

    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
