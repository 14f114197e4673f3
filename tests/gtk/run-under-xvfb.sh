#!/bin/sh
# Runs a program on a private X server with a window manager and passes its
# exit code through: Xvfb (1600 x 1000) on the first free display from :100,
# openbox with its default settings (minimize, maximize and the frame need a
# window manager). Both are stopped afterwards; no other display is touched.
# The program finds openbox's process id in VORNAK_TEST_WM_PID (a test may
# hold the window manager with SIGSTOP to make it answer late).
#   run-under-xvfb.sh <program> [arguments...]
set -u

# A session bus of the run's own, ended after it. With none in the
# environment GLib starts one through dbus-launch (dbus-x11) tied to our
# display; stopping the display then ends that bus, and GLib ends the
# program with SIGTERM. The same goes for the e2e and browser suites.
if [ -z "${VORNAK_TEST_BUS:-}" ]; then
    VORNAK_TEST_BUS=1 exec dbus-run-session -- sh "$0" "$@"
fi

tmp=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    # A window manager left stopped by a test would not end on TERM.
    [ -n "$wm_pid" ] && kill -CONT "$wm_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Wait up to 10 s for a command to succeed.
wait_for() {
    i=0
    while [ $i -lt 200 ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
        i=$((i + 1))
    done
    return 1
}

n=100
while [ $n -lt 120 ]; do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
        xvfb_pid=$!
        # Another run may have taken the number meanwhile: then try the next.
        if wait_for xdpyinfo -display ":$n" && kill -0 "$xvfb_pid" 2>/dev/null; then
            break
        fi
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    fi
    n=$((n + 1))
done
if [ -z "$xvfb_pid" ]; then
    echo "run-under-xvfb: no free display in :100-:119" >&2
    exit 1
fi
export DISPLAY=":$n"
unset WAYLAND_DISPLAY

mkdir -p "$tmp/config"
XDG_CONFIG_HOME="$tmp/config" openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
supporting_wm() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
if ! wait_for supporting_wm; then
    echo "run-under-xvfb: openbox did not start" >&2
    cat "$tmp/openbox.log" >&2
    exit 1
fi

export VORNAK_TEST_WM_PID="$wm_pid"
"$@"
