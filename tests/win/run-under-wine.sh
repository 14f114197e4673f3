#!/bin/sh
# Runs a Windows program under Wine and passes its exit code through.
#   run-under-wine.sh <program.exe> [arguments...]
# The program's machine chooses the Wine: a 64-bit program runs under wine64
# in a 64-bit prefix, a 32-bit one (the product's i686 build) under 32-bit
# Wine in a 32-bit prefix (WINEARCH=win32), so that no 64-bit code is near it.
# Display: the caller's DISPLAY if set, otherwise an Xvfb of our own on a free
# display number, stopped afterwards. Wine prefix: VORNAK_WINEPREFIX (default
# beside the program), made once with Wine's window management off.
set -u

exe=$1
shift

# The PE header's machine field: 014c is i386, 8664 is x86-64.
pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
machine=$(od -An -tx2 -j"$pe" -N6 "$exe" | awk '{print $3}')
case $machine in
    014c) loader=wine package=wine32:i386 WINEARCH=win32 ;;
    8664) loader=wine64 package=wine64 WINEARCH=win64 ;;
    *) echo "run-under-wine: $exe is not an i386 or x86-64 program" >&2; exit 126 ;;
esac
export WINEARCH

wine=$(command -v "$loader" || true)
[ -x "/usr/lib/wine/$loader" ] && wine=/usr/lib/wine/$loader
wineserver=$(command -v wineserver || true)
[ -x /usr/lib/wine/wineserver ] && wineserver=/usr/lib/wine/wineserver
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
    echo "run-under-wine: $loader not found (Debian package $package)" >&2
    exit 127
fi

WINEPREFIX=${VORNAK_WINEPREFIX:-$(cd "$(dirname "$exe")" && pwd)/wineprefix}
WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX WINEDEBUG

xvfb_pid=
log=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        # Wine's session lives on the display: end it with the display.
        "$wineserver" -k >/dev/null 2>&1
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    [ -n "$log" ] && rm -f "$log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
    n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
        n=$((n + 1))
    done
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    i=0
    while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 100 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    export DISPLAY=":$n"
fi

# One prefix for all tests; made under a lock, since CTest may run in parallel.
mkdir -p "$WINEPREFIX"
(
    flock 9
    if [ ! -e "$WINEPREFIX/.vornak-ready" ]; then
        # No Mono or Gecko installer prompts while the prefix is made.
        WINEDLLOVERRIDES="mscoree=d;mshtml=d" "$wine" wineboot -i >/dev/null 2>&1
        # Without Wine's window management, exit is fast and Wine has the focus.
        "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
            >/dev/null 2>&1
        "$wineserver" -w
        touch "$WINEPREFIX/.vornak-ready"
    fi
    # Tests stay off the internet: the browser's home page is a blank one.
    if [ ! -e "$WINEPREFIX/.vornak-home" ]; then
        "$wine" reg add 'HKCU\Software\Microsoft\Internet Explorer\Main' /v 'Start Page' \
            /t REG_SZ /d about:blank /f >/dev/null 2>&1
        "$wineserver" -w
        touch "$WINEPREFIX/.vornak-home"
    fi
) 9>"$WINEPREFIX.lock"

# A server that outlives one program makes the next start fast.
"$wineserver" -p60 </dev/null >/dev/null 2>&1

# Wine's helper processes inherit the program's output and outlive it, so the
# output goes through a file: whoever reads ours then sees its end.
log=$(mktemp)
"$wine" "$exe" "$@" </dev/null >"$log" 2>&1
rc=$?
cat "$log"
exit $rc
