#!/usr/bin/env bash
# The release archive as a Windows user unpacks it: simulator\zelhost.exe with the archive's
# zelmpi.dll and the Ethernet DLLs of its ethernet\ folder, under wine, reads a soft PLC that the
# Linux zelhost serves natively on loopback, through the station map placed beside the DLLs
# (found there without ZELMPI_STATIONS).
#   release_archive_ethernet.sh WINE_SH WINEPREFIX ARCHIVE EXAMPLES_DIR NATIVE_ZELHOST
# Exit 0 when it passes; 125 (with "wine could not start") when wine itself failed.
set -uo pipefail
wine_sh=$1 prefix=$2 archive=$3 examples=$4 native=$5
. "$(dirname "$0")/../ethernet/soft_plc_process.sh"

[ -x "$native" ] || { echo "FAILED: no native zelhost at '$native'"; exit 1; }
[ -f "$archive" ] || { echo "FAILED: no release archive at '$archive' (cpack -G ZIP)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zelmpi-archive.XXXXXX") || exit 1
soft_plc_pid=""
cleanup() {
    # Only the soft PLC started here, by its pid.
    [ -n "$soft_plc_pid" ] && kill -TERM "$soft_plc_pid" 2>/dev/null && wait "$soft_plc_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/unpacked" && (cd "$work/unpacked" && cmake -E tar xf "$archive") || fail "cannot unpack $archive"
root=$(dirname "$(find "$work/unpacked" -name zelmpi.dll -print -quit)")
[ -f "$root/simulator/zelhost.exe" ] && [ -f "$root/ethernet/w95_s7.dll" ] ||
    fail "the archive has no simulator/zelhost.exe or ethernet/w95_s7.dll"

# The demo plant with one name changed: the simulated PLCs beside zelhost.exe would answer
# "Pump B", so "Pump W" shows the Ethernet library read it.
sed 's/"Pump B"/"Pump W"/' "$examples/demo_plant.sim" >"$work/plant.sim"
grep -qF '"Pump W"' "$work/plant.sim" || fail "the plant was not changed"
# The map where the library looks for it without being told: beside w95_s7.dll.
start_soft_plc "$native" "$root/ethernet/w95_s7_stations.txt" "$work/serve.out" \
    "$work/serve.err" "$work/plant.sim" || fail "zelhost serve did not start"

cd "$root/simulator" || exit 1
ZEL_WINE_TIMEOUT=120 "$wine_sh" --prefix "$prefix" run zelhost.exe --module ../zelmpi.dll \
    --link ethernet read 03DS021000012 >"$work/read.out" 2>"$work/read.err"
rc=$?
sed -i 's/\r$//' "$work/read.out" "$work/read.err" # the C runtime's text mode
if [ "$rc" -eq 125 ]; then
    cat "$work/read.err" >&2
    echo "wine could not start: the archive's Ethernet test did not run" >&2
    exit 125
fi
[ "$rc" -eq 0 ] || fail "zelhost.exe read: exit status $rc"
grep -qF '"Pump W"' "$work/read.out" || fail "zelhost.exe read: not the soft PLC's \"Pump W\""
echo "the archive's zelhost.exe read \"Pump W\" through ethernet/w95_s7.dll from the native soft PLC"
