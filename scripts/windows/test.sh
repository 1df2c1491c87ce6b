#!/usr/bin/env bash
# The Windows module: installs the cross compilers and wine (as root, what is missing), builds
# the windows preset, boots its wine prefix, runs the Windows tests, builds the release archive,
# stops wine. Each stage says how long it took.
# Exit status: 0 all passed; 125 wine could not start (no test could run); else a failure.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build/windows
prefix=$build/wineprefix
wine_sh=$root/scripts/windows/wine.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 2 ] && jobs=2

stage_start=0
stage() { echo "== windows: $*"; stage_start=$(date +%s); }
stage_done() { echo "== windows: $1 took $(($(date +%s) - stage_start)) s"; }
wine_could_not_start() {
    echo "wine could not start: the Windows tests did not run ($*)" >&2
    "$wine_sh" --prefix "$prefix" stop >/dev/null 2>&1
    exit 125
}

stage "install"
scripts/windows/install.sh || exit 1 # needs root, as in CI
stage_done install

stage "configure and build"
cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows -j "$jobs" || exit 1
# The Linux zelhost serves the soft PLCs of the Ethernet test.
if [ ! -x build/ci/tools/zelhost/zelhost ]; then
    cmake --preset ci >/dev/null || exit 1
    cmake --build --preset ci -j "$jobs" --target zelhost || exit 1
fi
stage_done build

stage "wine boot"
# A first boot of a new prefix has been seen to hang under qemu: bound each attempt, and start
# over with a fresh prefix, at most three times.
for attempt in 1 2 3; do
    timeout -k 15 300 "$wine_sh" --prefix "$prefix" start
    rc=$?
    [ "$rc" -eq 0 ] && break
    echo "== windows: wine boot attempt $attempt failed (status $rc)" >&2
    # Ends this prefix's server and whatever wine processes the cut-short boot left of it.
    "$wine_sh" --prefix "$prefix" stop >&2
    rm -rf "$prefix"
    rc=125
done
[ "$rc" -eq 125 ] && wine_could_not_start "wine.sh start failed"
[ "$rc" -ne 0 ] && exit "$rc"
stage_done "wine boot"

stage "tests"
log=$build/ctest-windows.log
ctest --preset windows -j "$jobs" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
stage_done tests

stage "release archive"
(cd "$build" && cpack -G ZIP -C RelWithDebInfo >/dev/null) || { echo "cpack failed" >&2; rc=1; }
ctest --test-dir "$build" -L archive --output-on-failure --timeout 600 2>&1 | tail -n 4
[ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
stage_done "release archive"

"$wine_sh" --prefix "$prefix" stop
# A test that exits 125 is not run by ctest: wine itself failed, not the test.
grep -q "did not run" "$log" && wine_could_not_start "see $log"
exit "$rc"
