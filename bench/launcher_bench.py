#!/usr/bin/env python3
"""The Windows build under wine64: start to the frame's first map, memory,
and CPU while the launcher idles. Prints figures; never fails on time. (The native
build is measured against a bare web view by handoff_bench.py.)

  launcher_bench.py --exe build/win64/Vornak.exe

On a private Xvfb with a private wine prefix and a persistent wineserver,
--runs starts: the time from start to the first map of the frame's window,
seen by an X client listening on the root window (bench/xwatch.py), and 3 s
later the proportional set size (Pss) of the launcher's process tree (Wine's
shared service processes are not in it); then, on the first run, the CPU of the wine process tree and of the wineserver (which
works for this program alone here) from the scheduler's counters, over
--idle-samples samples of --idle-period seconds with the pointer away.
Wine renders no HTML here, so the panel's browser stays empty.
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no __pycache__ in the tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
from handoff_bench import FRAME_SIZE, Feed, cpu_ns, machine_load, pss_bytes, tree  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--exe", required=True, help="the 64-bit Windows Vornak.exe")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--idle-samples", type=int, default=5)
    ap.add_argument("--idle-period", type=float, default=2.0)
    args = ap.parse_args()

    out = tempfile.mkdtemp(prefix="vornak-bench-")
    print("before: %s" % machine_load())
    session = harness.XSession(out, window_manager=False).start()
    wine = harness.WinePrefix(os.path.join(out, "wineprefix"))
    watch = None
    maps, pss, idle = [], [], []
    try:
        wine.start(session, out)
        watch = Feed([sys.executable, os.path.join(HERE, "xwatch.py"), session.display])
        session.pointer_to(5, 5)
        for run in range(args.runs):
            launcher = harness.Launcher(session, os.path.abspath(args.exe), "wine", wine=wine)
            since = watch.mark()
            t0 = time.monotonic()
            launcher.start()
            try:
                # Wine's window carries the wine process's pid.
                seen = watch.wait(lambda e: e[0] == "map" and (int(e[5]), int(e[6])) ==
                                  FRAME_SIZE, since, 60)
                if not seen:
                    print("  run %d: no frame (log %s)" % (run + 1, launcher.log_path))
                    continue
                maps.append(float(seen[1]) - t0)
                time.sleep(3)
                pss.append(pss_bytes(tree(launcher.pid))[0])
                if run == 0:
                    server = wine.server_proc.pid
                    for _ in range(args.idle_samples):
                        pids = tree(launcher.pid) + tree(server)
                        c0, s0 = cpu_ns(pids), time.monotonic()
                        time.sleep(args.idle_period)
                        pids = tree(launcher.pid) + tree(server)
                        idle.append((cpu_ns(pids) - c0) / 1e9 / (time.monotonic() - s0))
            finally:
                launcher.stop()
    finally:
        if watch:
            watch.stop()
        wine.stop(session)
        session.stop()
    print("after: %s" % machine_load())
    if maps:
        print("wine64, %d runs: start to the frame's first map median %.0f ms (min %.0f, max "
              "%.0f); Pss median %.1f MB; idle CPU of the tree and wineserver median %.1f %% over "
              "%d samples" % (
                  len(maps), 1000 * statistics.median(maps), 1000 * min(maps),
                  1000 * max(maps), statistics.median(pss) / 1e6, 100 * statistics.median(idle) if idle else float("nan"),
                  len(idle)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
