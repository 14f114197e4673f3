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

# The launcher's frame: its first viewable window of the picture's size.
frame_geometry() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$launcher_pid" 2>/dev/null); do
        local geo
        geo=$(xwininfo -id "$w" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
              /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}')
        case "$geo" in *" 986 681") echo "$geo"; return 0 ;; esac
    done
    return 1
}

if [ -z "${DISPLAY:-}" ]; then
    xsession_start
    echo "run: no display; running on the private display $DISPLAY"
    launch
    # Give the frame time to map and the page time to load.
    for i in $(seq 1 50); do
        frame_geometry >/dev/null && break
        sleep 0.2
    done
    sleep 4
    shot="$root/build/launcher-screenshot.png"
    import -display "$DISPLAY" -window root "$shot"
    echo "run: screenshot of the launcher with its page saved as $shot"
    if [ "$mode" != "--wine" ] && read -r fx fy _ _ < <(frame_geometry); then
        # A player's click on the page's play link: where the same engine
        # lays it out at the browser's size (its window sits at 66,148 of
        # the frame).
        layout=$(/usr/bin/python3 tests/e2e/layout_probe.py "$LAUNCHER_PAGE_URL" 868 536 play || true)
        read -r px py pw ph < <(echo "$layout" | /usr/bin/python3 -c \
            'import json,sys; r=json.load(sys.stdin).get("play"); print(*(r or []))') || true
        if [ -n "${ph:-}" ]; then
            xdotool mousemove $((fx + 66 + px + pw / 2)) $((fy + 148 + py + ph / 2)) click 1
            sleep 5
            game_shot="$root/build/game-screenshot.png"
            import -display "$DISPLAY" -window root "$game_shot"
            echo "run: screenshot of the game window after a click on play saved as $game_shot"
        else
            echo "run: the page's play link was not found; no game screenshot" >&2
        fi
    fi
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
