#!/usr/bin/env python3
"""The frame picture to pixels on the screen: the native build against the
64-bit Windows build under wine64, timed the same way, on a private Xvfb
without a compositor or window manager. Prints figures; never fails on time.

  frame_bench.py --linux build/linux/bench/bench_frame_render \\
                 --wine build/win64/bench/bench_frame_render.exe

bench_frame_render decodes the frame picture, then updates its shown frame
window 20 times: it prints "update N", renders the decoded picture and hands
it to the window (the update call), and runs its message loop for 250 ms.
An X client listening for damage on the root window (bench/xwatch.py) times
each update from that line's arrival to the last drawing it caused: the
pixels on the screen. The programs print the decode and the update call's
own time. Runs alternate between the programs.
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
from handoff_bench import Feed, machine_load  # noqa: E402


def one_run(session, damage, args, env):
    """Runs the program once; returns (per-update times to the last and first
    drawing, the bounding box of the drawing, the program's own line)."""
    since = damage.mark()
    prog = Feed(args, env=env, stamp=True, handshake=False)
    try:
        prog.proc.wait(180)
    finally:
        prog.stop()
    end = time.monotonic()
    marks = [float(w[0]) for w in prog.lines if w[1:2] == ["update"]]
    summary = " ".join(next((w[1:] for w in prog.lines if w[1:3] == ["frame", "picture"]),
                            ["(no figures; the program printed %r)" % prog.lines[-1:]]))
    with damage.lock:
        events = [(float(w[1]), int(w[2]), int(w[3]), int(w[4]), int(w[5]))
                  for w in damage.lines[since:] if w[0] == "damage"]
    last, first, box = [], [], None
    for i, t in enumerate(marks):
        until = marks[i + 1] if i + 1 < len(marks) else end
        seen = [e for e in events if t <= e[0] < until]
        if not seen:
            continue
        last.append(seen[-1][0] - t)
        first.append(seen[0][0] - t)
        x0 = min(e[1] for e in seen)
        y0 = min(e[2] for e in seen)
        x1 = max(e[1] + e[3] for e in seen)
        y1 = max(e[2] + e[4] for e in seen)
        box = (x1 - x0, y1 - y0)
    return last, first, box, len(marks), summary


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--linux", help="the native bench_frame_render")
    ap.add_argument("--wine", help="the 64-bit Windows bench_frame_render.exe")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--out", help="directory for logs (default: a new temporary one)")
    args = ap.parse_args()
    if not args.linux and not args.wine:
        ap.error("give --linux, --wine or both")
    out = args.out or tempfile.mkdtemp(prefix="vornak-frame-bench-")
    print("before: %s" % machine_load())
    session = harness.XSession(out, compositor=False, window_manager=False).start()
    wine = None
    damage = None
    results = {}
    try:
        session.pointer_to(1, 1)   # away from the frame, which opens centred
        programs = []
        if args.linux:
            env = session.env()
            env.update({"GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"})
            programs.append(("linux", [os.path.abspath(args.linux)], env))
        if args.wine:
            wine = harness.WinePrefix(os.path.join(out, "wineprefix"))
            wine.start(session, out)
            programs.append(("wine64", [harness.WINE64, os.path.abspath(args.wine)],
                             wine.env(session)))
        damage = Feed([sys.executable, os.path.join(HERE, "xwatch.py"), session.display,
                       "damage"])
        if damage.first != ["ready"]:
            raise harness.HarnessError("the damage listener did not start: %r" % damage.first)
        for run in range(args.runs):
            for name, prog_args, env in (programs if run % 2 == 0 else programs[::-1]):
                time.sleep(1.0)   # the previous program's window is gone
                last, first, box, updates, summary = one_run(session, damage, prog_args, env)
                results.setdefault(name, []).append(last)
                print("  run %d %-6s %s; pixels on the screen %s (first drawing %s) over %d "
                      "of %d updates, drawn area %s" % (
                          run + 1, name, summary,
                          "%.2f ms" % (1000 * statistics.median(last)) if last else "never",
                          "%.2f ms" % (1000 * statistics.median(first)) if first else "-",
                          len(last), updates, "%dx%d" % box if box else "-"))
                sys.stdout.flush()
    finally:
        if damage:
            damage.stop()
        if wine:
            wine.stop(session)
        session.stop()
    print("after: %s" % machine_load())
    medians = {n: statistics.median([v for r in runs for v in r])
               for n, runs in results.items() if any(runs)}
    print("\nupdate line to pixels on the screen, median over %d runs:" % args.runs)
    for n, v in medians.items():
        print("  %-6s %.2f ms" % (n, 1000 * v))
    if len(medians) == 2:
        print("  ratio wine64 / linux %.2f" % (medians["wine64"] / medians["linux"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
