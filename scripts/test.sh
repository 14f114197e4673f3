#!/usr/bin/env bash
# Installs what is missing, builds the native build, the 32-bit Windows
# product and the 64-bit Windows build (each with the Windows tests), the
# Windows installers and the Debian package, and runs every test: native unit
# tests, end-to-end tests of the real launcher under a virtual display, the
# Windows tests under wine64 and under 32-bit Wine, and the tests of the
# packages; then the native suites again on the sanitized
# build (linux-asan) and a short run of each fuzz target.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh || exit 1

set -e
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j2
cmake --build --preset win32 --target installer
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j2
cmake --build --preset win64 --target installer
# The installers' names carry the version: take the newest of each.
installer32=$(ls -t build/win32/vornak-launcher-*-win32-setup.exe | head -1)
installer64=$(ls -t build/win64/vornak-launcher-*-win64-setup.exe | head -1)
cmake --preset linux -DVORNAK_WIN32_EXE="$root/build/win32/Vornak.exe" \
    -DVORNAK_WIN64_EXE="$root/build/win64/Vornak.exe" \
    -DVORNAK_WIN32_INSTALLER="$root/$installer32" \
    -DVORNAK_WIN64_INSTALLER="$root/$installer64" >/dev/null
cmake --build --preset linux -j2
(cd build/linux && cpack -G DEB)
set +e

passed=0
failed=0
skipped=0
run_ctest() {
    local dir=$1 log
    shift
    log=$(mktemp)
    ctest --test-dir "$dir" "$@" --output-on-failure --timeout 900 2>&1 | tee "$log"
    local p f s
    p=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1 | awk '{print $6 - $1}')
    f=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1 | awk '{print $1}')
    # ctest counts a skipped test as passed in that line; it lists the
    # skipped ones under "The following tests did not run:".
    s=$(sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -c ' - ')
    if [ -z "$f" ]; then
        # No summary: ctest found no test there, or failed itself. A leg
        # that tests nothing is a failure, never a silent pass.
        echo "no test ran in $dir" >&2
        f=1; p=0; s=0
    fi
    passed=$((passed + p - s))
    failed=$((failed + f))
    skipped=$((skipped + s))
    rm -f "$log"
}

# The 32-bit build's tests run its programs under 32-bit Wine, whose loader
# is a 32-bit Linux program. A kernel that refuses to execute those (some
# virtual machines run no 32-bit code) cannot run them at all: they are
# counted as skipped, and said so, rather than failed. Any other failure of
# the loader is a failure of the tests.
wine32_runs=1
if ! out=$(/usr/lib/wine/wine --version 2>&1 </dev/null); then
    case $out in
    *"Exec format error"*)
        wine32_runs=0
        win32_tests=$(ctest --test-dir build/win32 -N | grep -cE '^ +Test +#')
        echo "test: this machine's kernel runs no 32-bit programs (\"$out\"):" \
            "the win32 build's $win32_tests suites under 32-bit Wine, e2e_wine32," \
            "package_installer_win32, package_brand_win32 and package_update_win32 are skipped here" \
            "(package_installer_i686 runs)" >&2
        skipped=$((skipped + win32_tests + 4))
        ;;
    esac
fi
if [ "$wine32_runs" -eq 1 ]; then
    run_ctest build/linux
else
    run_ctest build/linux -E '^(e2e_wine32|package_installer_win32|package_brand_win32|package_update_win32)$'
fi
run_ctest build/win64
[ "$wine32_runs" -eq 1 ] && run_ctest build/win32

# --- Memory safety: the native suites again on the linux-asan build, then a
# short run of each fuzz target (README: "Sanitizers and fuzzing"). A report
# ends the process with a non-zero exit, which fails the test that ran it.
leg=$SECONDS
if cmake --preset linux-asan >/dev/null && cmake --build --preset linux-asan -j2; then
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        run_ctest build/linux-asan -E '^(package_|compat_|demo_site$)'
else
    echo "linux-asan build failed" >&2
    failed=$((failed + 1))
fi
echo "sanitizer leg: $((SECONDS - leg)) s"
leg=$SECONDS
if cmake -S tests/fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
    cmake --build build/fuzz -j2; then
    run_ctest build/fuzz
else
    echo "fuzz build failed" >&2
    failed=$((failed + 1))
fi
echo "fuzz leg: $((SECONDS - leg)) s"
# ---

echo
if [ "$skipped" -gt 0 ]; then
    echo "tests: $passed passed, $failed failed, $skipped skipped"
else
    echo "tests: $passed passed, $failed failed"
fi
[ "$failed" -eq 0 ]
