#!/usr/bin/env bash
# Makes the README's pictures from the real program: scripts/run.sh runs the
# native launcher with the demo site on a private virtual display and saves
# the screen with the launcher on its page and, after a click on the page's
# play link, the screen with the game window; they are scaled down into
# docs/launcher.png and docs/game.png. Needs no display of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# A screen of a few flat colours means the program was not on it yet (the
# compositor can show an empty screen for a moment): such a run is repeated,
# and never copied over the pictures.
shown() {
    [ -s "$1" ] && [ "$(convert "$1" -format %k info:)" -ge 256 ]
}

for attempt in 1 2 3; do
    rm -f build/launcher-screenshot.png build/game-screenshot.png
    env -u DISPLAY bash scripts/run.sh
    shown build/launcher-screenshot.png && shown build/game-screenshot.png && break
    echo "screenshots: run $attempt did not show the launcher and the game" >&2
done

mkdir -p docs
status=0
for name in launcher game; do
    shot="build/$name-screenshot.png"
    if ! shown "$shot"; then
        echo "screenshots: no usable $shot; docs/$name.png is left as it was" >&2
        status=1
        continue
    fi
    # Half size and a 256-colour palette keep the committed files small.
    convert "$shot" -resize 50% -strip -dither None -colors 256 "PNG8:docs/$name.png"
    echo "screenshots: docs/$name.png ($(stat -c %s "docs/$name.png") bytes)"
done
exit $status
