#!/usr/bin/env bash
# Builds and runs the launcher natively, with the bundled demo operator site
# as its page. Without a display it runs on a private virtual display, saves
# a screenshot and says where.
#   scripts/run.sh           the native Linux build
#   scripts/run.sh --wine    the 64-bit Windows build under wine64
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=${1:-native}

bash scripts/setup.sh
source scripts/xsession.sh

if [ "$mode" = "--wine" ]; then
    preset=win64
    exe="$root/build/win64/Vornak.exe"
else
    preset=linux
    exe="$root/build/linux/Vornak"
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target Vornak -j2

port=8733
export LAUNCHER_PAGE_URL="${LAUNCHER_PAGE_URL:-http://127.0.0.1:$port/embed/3301/}"
server_pid=
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    python3 demo-site/serve.py --port "$port" --log "$root/build/demo-site.log" &
    server_pid=$!
fi

cleanup() {
    [ -n "${launcher_pid:-}" ] && kill "$launcher_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    xsession_stop
}
trap cleanup EXIT

launch() {
    if [ "$mode" = "--wine" ]; then
        export WINEPREFIX="$root/build/wineprefix"
        export WINEDEBUG=-all
        wine=/usr/lib/wine/wine64
        "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
        "$wine" "$exe" &
    else
        "$exe" &
    fi
    launcher_pid=$!
}

if [ -z "${DISPLAY:-}" ]; then
    xsession_start
    echo "run: no display; running on the private display $DISPLAY"
    launch
    # Give the frame time to map and the page time to load.
    for i in $(seq 1 50); do
        xdotool search --onlyvisible --pid "$launcher_pid" >/dev/null 2>&1 && break
        sleep 0.2
    done
    sleep 4
    shot="$root/build/launcher-screenshot.png"
    import -display "$DISPLAY" -window root "$shot"
    echo "run: screenshot of the launcher saved as $shot"
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=
else
    launch
    status=0
    wait "$launcher_pid" || status=$?
    launcher_pid=
    exit "$status"
fi
