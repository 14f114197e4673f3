#!/usr/bin/env bash
# Makes the README's pictures from the real program: scripts/run.sh runs the
# native launcher with the demo site on a private virtual display and saves
# the screen with the launcher on its page and, after a click on the page's
# play link, the screen with the game window; they are scaled down into
# docs/launcher.png and docs/game.png. Needs no display of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

rm -f build/launcher-screenshot.png build/game-screenshot.png
env -u DISPLAY bash scripts/run.sh

mkdir -p docs
status=0
for name in launcher game; do
    shot="build/$name-screenshot.png"
    if [ ! -s "$shot" ]; then
        echo "screenshots: scripts/run.sh made no $shot; docs/$name.png is left as it was" >&2
        status=1
        continue
    fi
    # Half size and a 256-colour palette keep the committed files small.
    convert "$shot" -resize 50% -strip -dither None -colors 256 "PNG8:docs/$name.png"
    echo "screenshots: docs/$name.png ($(stat -c %s "docs/$name.png") bytes)"
done
exit $status
