#!/usr/bin/env python3
"""Prints the launcher's start-up, memory and idle figures on a private Xvfb.

  launcher_bench.py --exe build/linux/Vornak --bare build/linux/bench/bench_bare_webview
  launcher_bench.py --exe build/win64/Vornak.exe --mode wine

Native: time from start to the frame's first map and the resident memory of
the launcher's whole process tree (interface, web and network processes),
each against a bare GtkWindow holding a WebKitWebView on the same page, as
ratios. Both modes: CPU used over 10 s while the launcher idles with the
pointer away from it (the 200 ms hover poll is what runs). Figures only.
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")


def children_map():
    kids = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                kids.setdefault(ppid, []).append(int(d))
            except (OSError, IndexError, ValueError):
                pass
    return kids


def tree(pid):
    kids, out, todo = children_map(), [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def rss_bytes(pids):
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/statm" % p) as f:
                total += int(f.read().split()[1]) * PAGE_SIZE
        except OSError:
            pass
    return total


def cpu_seconds(pids):
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/stat" % p) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / TICKS


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def first_map(session, args, env, mode, wine=None):
    """Starts a program; returns (process, seconds to its first viewable window)."""
    launcher = harness.Launcher(session, args[0], mode, wine=wine, env=env)
    t0 = time.monotonic()
    launcher.start()
    ok = harness.poll(lambda: launcher.windows() or not launcher.running(), 60, period=0.01)
    return launcher, (time.monotonic() - t0) if ok and launcher.running() else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--bare")
    ap.add_argument("--mode", choices=["linux", "wine"], default="linux")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--page", help="address both programs load (default: the demo launcher page)")
    args = ap.parse_args()

    out = tempfile.mkdtemp(prefix="vornak-bench-")
    port = free_port()
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "demo-site", "serve.py"),
                               "--port", str(port)], stdout=subprocess.DEVNULL)
    env = {"LAUNCHER_PAGE_URL": args.page or "http://127.0.0.1:%d/embed/3301/" % port}
    session = harness.XSession(out, window_manager=False).start()
    wine = None
    try:
        if args.mode == "wine":
            wine = harness.WinePrefix(os.path.join(out, "wineprefix"))
            wine.start(session, out)
        session.pointer_to(5, 5)
        programs = [("launcher", args.exe)]
        if args.bare and args.mode == "linux":
            programs.append(("bare web view", args.bare))
        maps = {name: [] for name, _ in programs}
        rss = {name: [] for name, _ in programs}
        idle = {name: [] for name, _ in programs}
        for run in range(args.runs):
            for name, exe in programs:
                launcher, t = first_map(session, [exe], env, args.mode, wine)
                try:
                    if t is None:
                        print("%s: no window (see %s)" % (name, launcher.log_path))
                        continue
                    maps[name].append(t)
                    time.sleep(3)   # let the page load and settle
                    pids = tree(launcher.pid)
                    rss[name].append(rss_bytes(pids))
                    if run == 0:
                        c0 = cpu_seconds(pids)
                        time.sleep(10)
                        idle[name].append(cpu_seconds(tree(launcher.pid)) - c0)
                finally:
                    launcher.stop()
        print("%d runs each, %s mode, median figures:" % (args.runs, args.mode))
        for name, _ in programs:
            if maps[name]:
                print("  %-14s start to first map %4.0f ms, resident memory %5.1f MB,"
                      " CPU over 10 s idle %.2f s" % (
                          name, 1000 * statistics.median(maps[name]),
                          statistics.median(rss[name]) / 1e6,
                          idle[name][0] if idle[name] else float("nan")))
        if len(programs) == 2 and all(maps[n] for n, _ in programs):
            a, b = programs[0][0], programs[1][0]
            print("  ratios launcher / bare web view: start %.2f, memory %.2f" % (
                statistics.median(maps[a]) / statistics.median(maps[b]),
                statistics.median(rss[a]) / statistics.median(rss[b])))
    finally:
        if wine:
            wine.stop(session)
        session.stop()
        server.terminate()
    return 0


if __name__ == "__main__":
    sys.exit(main())
