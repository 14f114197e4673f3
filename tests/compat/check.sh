#!/usr/bin/env bash
# Checks that the pages under each given folder use only what both page
# engines have: the Windows browser control in its newest document mode
# (IE 11) and WebKitGTK (see browsers.js). Prints every
# feature that one of them lacks as "file:line:column: message [rule]" and
# exits non-zero if there is any.
#   tests/compat/check.sh demo-site
# The tools come from package-lock.json: "npm ci" in this folder installs them.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$here/node_modules/.bin
if [ ! -x "$bin/eslint" ] || [ ! -x "$bin/stylelint" ]; then
    echo "compat: the tools are not installed: run \"npm ci\" in $here" >&2
    exit 2
fi
[ $# -gt 0 ] || { echo "usage: $0 FOLDER..." >&2; exit 2; }

status=0
# Scripts: language level and browser interfaces.
"$bin/eslint" --config "$here/eslint.config.js" --format "$here/unix-format.js" \
    --no-warn-ignored "$@" || status=1
# Styles, in style sheets and in the pages' style elements.
globs=()
for dir in "$@"; do
    globs+=("${dir%/}/**/*.css" "${dir%/}/**/*.html")
done
"$bin/stylelint" --config "$here/stylelint.config.js" --formatter unix \
    --ignore-disables --allow-empty-input "${globs[@]}" || status=1
exit $status
