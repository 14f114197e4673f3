#!/usr/bin/env bash
# Installs, with apt-get, everything the launcher's builds, tests and run
# need on Debian 12. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
    # native build
    cmake make g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libpng-dev libsqlite3-dev
    # Windows builds (the 32-bit product and the 64-bit test build)
    g++-mingw-w64-i686 g++-mingw-w64-x86-64
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    # packages: the Windows installer, the Debian package and their checks
    nsis dpkg-dev file 7zip desktop-file-utils appstream lintian
    # the operator's apt repository: dearmouring and signing, its index and
    # Release, and its check
    gpg gpgv apt-utils
    # tests and benchmarks
    libgtest-dev googletest libbenchmark-dev libxtst-dev
    wine64 xvfb xcompmgr openbox xdotool imagemagick x11-utils x11-xserver-utils
    python3 python3-pil python3-gi gir1.2-webkit2-4.1 gir1.2-gtk-3.0 wmctrl
    # a session bus of each suite's own (dbus-run-session), as a desktop has
    # dbus-x11 too; the accessibility bus and registry and a reader of its tree
    dbus dbus-x11 at-spi2-core python3-pyatspi
    # signing the Windows files, and the throwaway certificates of its test
    osslsigncode openssl
    # Wine's system cryptography (the update feed's ECDSA, https) is GnuTLS,
    # which libwine only recommends
    libgnutls30
    # sanitizers and fuzzing: clang with libFuzzer (in its runtime libraries)
    clang libclang-rt-14-dev
    # the demo pages are Chinese
    fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
# The page check's tools (tests/compat) run on Node.js 18 or later with npm:
# Debian's, or any other already installed (some bundle npm with nodejs).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing+=(nodejs npm)
fi

# The shipped product is a 32-bit program: its tests run under 32-bit Wine,
# which comes from the i386 architecture beside wine64.
need_i386=0
for p in wine32:i386 libgnutls30:i386; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        need_i386=1
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ "$need_i386" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
