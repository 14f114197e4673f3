"""Runs the end-to-end scenarios against one build and prints a summary.

    /usr/bin/python3 tests/e2e/run_e2e.py --mode linux --exe build/linux/Vornak
    /usr/bin/python3 tests/e2e/run_e2e.py --mode wine  --exe build/win64/Vornak.exe
    /usr/bin/python3 tests/e2e/run_e2e.py --mode wine32 --exe build/win32/Vornak.exe
    /usr/bin/python3 tests/e2e/run_e2e.py --mode handoff --exe build/linux/Vornak
    /usr/bin/python3 tests/e2e/run_e2e.py --mode hardening --exe build/linux/Vornak
    /usr/bin/python3 tests/e2e/run_e2e.py --mode player --exe build/linux/Vornak
    /usr/bin/python3 tests/e2e/run_e2e.py --mode access --exe build/linux/Vornak
Extra arguments select tests, e.g. -k hover.
"""

import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# mode: (module, class, the variable that names the executable)
CLASSES = {"linux": ("test_launcher", "LinuxLauncherTest", "VORNAK_E2E_LINUX_EXE"),
           "wine": ("test_launcher", "WineLauncherTest", "VORNAK_E2E_WIN64_EXE"),
           "wine32": ("test_launcher", "Wine32LauncherTest", "VORNAK_E2E_WIN32_EXE"),
           "handoff": ("test_handoff", "HandoffTest", "VORNAK_E2E_LINUX_EXE"),
           "hardening": ("test_hardening", "HardeningTest", "VORNAK_E2E_LINUX_EXE"),
           "player": ("test_player", "PlayerTest", "VORNAK_E2E_LINUX_EXE"),
           "access": ("test_access", "AccessTest", "VORNAK_E2E_LINUX_EXE")}


def main():
    # A session bus of the suite's own (see tests/gtk/run-under-xvfb.sh),
    # started without the caller's display: each suite has its own, and the
    # accessibility bus it starts must not take the caller's for its own.
    if not os.environ.get("VORNAK_TEST_BUS"):
        os.environ["VORNAK_TEST_BUS"] = "1"
        os.environ.pop("DISPLAY", None)
        os.environ.pop("WAYLAND_DISPLAY", None)
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=sorted(CLASSES), required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--out", help="directory for logs and failure screenshots")
    ap.add_argument("-k", dest="patterns", action="append", default=[],
                    help="run only tests whose name contains this")
    args = ap.parse_args()

    module, cls, var = CLASSES[args.mode]
    os.environ[var] = os.path.abspath(args.exe)
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        os.environ["VORNAK_E2E_OUT"] = os.path.abspath(args.out)
    sys.path.insert(0, HERE)
    import importlib
    tests = importlib.import_module(module)

    loader = unittest.TestLoader()
    if args.patterns:
        loader.testNamePatterns = ["*%s*" % p for p in args.patterns]
    suite = loader.loadTestsFromTestCase(getattr(tests, cls))
    ids = [t.id() for t in suite]
    outcome = {}

    class Result(unittest.TextTestResult):
        def _mark(self, test, what):
            # Sub-tests and class set-up errors count against their tests.
            tid = getattr(test, "test_case", test).id()
            class_fixture = "setUpClass" in tid or "tearDownClass" in tid
            hits = [i for i in ids if i == tid or class_fixture and i.rsplit(".", 1)[0] in tid]
            for i in hits or [tid]:
                if outcome.get(i) in (None, "ok"):
                    outcome[i] = what

        def addSuccess(self, test):
            super().addSuccess(test)
            outcome.setdefault(test.id(), "ok")

        def addFailure(self, test, err):
            super().addFailure(test, err)
            self._mark(test, "FAIL")

        def addError(self, test, err):
            super().addError(test, err)
            self._mark(test, "ERROR")

        def addSubTest(self, test, subtest, err):
            super().addSubTest(test, subtest, err)
            if err is not None:
                self._mark(test, "FAIL")

        def addSkip(self, test, reason):
            super().addSkip(test, reason)
            outcome.setdefault(test.id(), "SKIP")

    result = unittest.TextTestRunner(verbosity=2, resultclass=Result).run(suite)

    print("\n==== e2e summary (%s: %s) ====" % (args.mode, args.exe))
    for tid in ids:
        print("  %-7s %s" % (outcome.get(tid, "not run"), tid.split(".")[-1]))
    for t, why in result.skipped:
        print("  skipped: %s" % why)
    print("  ran %d, failed %d, errors %d, skipped %d"
          % (result.testsRun, len(result.failures), len(result.errors), len(result.skipped)))
    if os.environ.get("VORNAK_E2E_OUT"):
        print("  logs and screenshots: %s" % os.environ["VORNAK_E2E_OUT"])
    # A skip (a class's set-up may raise one before any test ran) is never a
    # pass: 77 is the suites' SKIP_RETURN_CODE, which ctest counts as skipped.
    if not result.wasSuccessful():
        return 1
    return 77 if result.skipped else 0


if __name__ == "__main__":
    sys.exit(main())
