"""CPU of the launcher's own process (not its web processes) over --seconds
on a page that dispatches its own load and pageshow events (220 a second),
against the same page idle. Each launcher runs on a private Xvfb with
xcompmgr and openbox; the page is served on the loopback address.

  /usr/bin/python3 bench/synthetic_events_bench.py --exe build/linux/Vornak
"""
import argparse
import functools
import http.server
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK   # utime + stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--out", default="/tmp/vornak-bench-synthetic")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *a):
            pass
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Quiet, directory=HERE))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    page = "http://127.0.0.1:%d/synthetic_events.html" % server.server_address[1]

    session = harness.XSession(args.out).start()
    try:
        print("launcher's own CPU over %.0f s (%s):" % (args.seconds, args.exe))
        for name, query in (("idle page", "?idle"), ("220 synthetic events/s", "")):
            l = harness.Launcher(session, args.exe, "linux", out_dir=args.out,
                                 env={"LAUNCHER_PAGE_URL": page + query}).start()
            try:
                if not l.wait_frame(30) or not l.running():
                    print("  %s: no frame" % name)
                    continue
                time.sleep(3.0)   # the page loaded and running
                c0 = cpu_seconds(l.pid)
                time.sleep(args.seconds)
                c1 = cpu_seconds(l.pid)
                print("  %-24s %6.0f ms" % (name, (c1 - c0) * 1000))
            finally:
                l.stop()
    finally:
        session.stop()
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
