#!/usr/bin/env bash
# zelhost.exe under wine with the Ethernet PLC library against a soft PLC served natively on
# loopback by the Linux zelhost: the demo tags polled, a write from each side read back on the
# other, and a bounded connect to a PLC that refuses or never answers.
#   zelhost_ethernet_e2e.sh WINE_SH WINEPREFIX BIN_DIR EXAMPLES_DIR NATIVE_ZELHOST
# Exit 0 when every case passes; 125 (with "wine could not start") when wine itself failed.
set -uo pipefail
wine_sh=$1 prefix=$2 bin=$3 examples=$4 native=$5
. "$(dirname "$0")/../ethernet/soft_plc_process.sh"

if [ ! -x "$native" ]; then
    echo "FAILED: no native zelhost at '$native' (cmake --build --preset ci --target zelhost)"
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zelhost-ethernet.XXXXXX") || exit 1
soft_plc_pid="" peers_pid=""
cleanup() {
    # Only the processes started here, by pid.
    [ -n "$soft_plc_pid" ] && kill -TERM "$soft_plc_pid" 2>/dev/null && wait "$soft_plc_pid" 2>/dev/null
    [ -n "$peers_pid" ] && kill -TERM "$peers_pid" 2>/dev/null && wait "$peers_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
cp "$examples/ravUDE01.int" . || exit 1 # the instance configuration the module reads

failures=0
out=$work/out err=$work/err
report() { # what status
    echo "FAILED: $1: exit status $2"
    sed 's/^/  out: /' "$out"
    sed 's/^/  err: /' "$err"
    failures=$((failures + 1))
}
wine_run() { # expected-status args... : zelhost.exe under wine, output in $out and $err
    local want=$1 rc
    shift
    ZEL_WINE_TIMEOUT=120 "$wine_sh" --prefix "$prefix" run "$bin/zelhost.exe" "$@" >"$out" 2>"$err"
    rc=$?
    sed -i 's/\r$//' "$out" "$err" # the C runtime's text mode
    if [ "$rc" -eq 125 ]; then
        cat "$err" >&2
        echo "wine could not start: the Ethernet end-to-end tests did not run" >&2
        exit 125
    fi
    [ "$rc" -eq "$want" ] || { report "zelhost.exe $*" "$rc"; return 1; }
}
native_run() { # expected-status args...
    local want=$1 rc
    shift
    "$native" "$@" >"$out" 2>"$err"
    rc=$?
    [ "$rc" -eq "$want" ] || { report "zelhost $*" "$rc"; return 1; }
}
expect() { # file text what
    if ! grep -qF -- "$2" "$1"; then
        echo "FAILED: $3: no '$2' in"
        sed 's/^/  | /' "$1"
        failures=$((failures + 1))
    fi
}

# The demo plant with two values changed, so that a value read shows which library read it:
# the simulated library built into zelhost.exe would answer the demo plant's.
sed -e 's/^real    DB10.14  3.25/real    DB10.14  6.75/' -e 's/"Pump B"/"Pump W"/' \
    "$examples/demo_plant.sim" >plant.sim
if ! grep -q '6.75' plant.sim || ! grep -q '"Pump W"' plant.sim; then
    echo "FAILED: the plant was not changed"
    exit 1
fi
map=$work/stations.txt
if ! start_soft_plc "$native" "$map" serve.out serve.err plant.sim; then
    echo "FAILED: zelhost serve did not start"
    sed 's/^/  | /' serve.out serve.err
    exit 1
fi

# Every demo tag through zelmpi.dll and the Ethernet w95_s7.dll, from the soft PLC.
if wine_run 0 poll "$examples/demo.tags" --stations "$map" --cycles 2 --interval 100 --trace; then
    last=$work/last-cycle
    sed -n '/cycle 2 of 2, every/,$p' "$out" >"$last"
    tags=$(grep -cE '^[a-z]' "$examples/demo.tags")
    ok=$(grep -cE ' OK +PLC [0-9]+ online$' "$last")
    [ "$ok" -eq "$tags" ] || {
        echo "FAILED: poll: $ok of $tags tags OK in the last cycle"
        sed 's/^/  | /' "$out"
        failures=$((failures + 1))
    }
    for row in "setpoint .* 6.75 .* OK" "status_byte .* 42 .* OK" "serial .* 305419896 .* OK" \
        "label .* \"Tank 1 level\" .* OK" "recipe .* 1 2 3 4 5 6 7 8 .* OK" \
        "pump_name .* \"Pump W\" .* OK"; do
        grep -qE -- "^$row" "$last" || {
            echo "FAILED: poll: no row '$row' in"
            sed 's/^/  | /' "$last"
            failures=$((failures + 1))
        }
    done
    expect "$err" "w95_s7: load_tool(2, 0, [" "poll: the Ethernet library loaded"
    expect "$out" "done, shutting down" "poll"
fi

# Writes cross: from wine to the soft PLC, read natively, and the reverse.
if wine_run 0 write 02DW0100030 4321 --stations "$map"; then
    expect "$out" "02DW0100030 word := 4321, read back: 4321" "write under wine"
    native_run 0 read 02DW0100030 --stations "$map" &&
        expect "$out" "02DW0100030 word = 4321" "native read of the value written under wine"
fi
if native_run 0 write 03DF0200004 -7.25 --stations "$map"; then
    wine_run 0 read 03DF0200004 --stations "$map" &&
        expect "$out" "03DF0200004 float = -7.25" "read under wine of the value written natively"
fi

# A PLC whose port refuses and one that accepts but never answers: both fail, each connect
# step bounded by the map's 500 ms, instead of Windows' connect retries (about 21 s).
python3 -c '
import socket, sys, time
refusing = socket.socket(); refusing.bind(("127.0.0.1", 0))   # bound, never listening
silent = socket.socket(); silent.bind(("127.0.0.1", 0)); silent.listen(8)  # never accepts
print(refusing.getsockname()[1], silent.getsockname()[1], flush=True)
time.sleep(600)
' >peers.out 2>peers.err &
peers_pid=$!
deadline=$(($(date +%s) + 30))
while [ ! -s peers.out ] && kill -0 "$peers_pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do
    sleep 0.1
done
read -r refusing silent <peers.out || { echo "FAILED: no ports for the closed peers"; exit 1; }
cat >closed.txt <<MAP
plc 2 = 127.0.0.1:$refusing connect 500 receive 500
plc 3 = 127.0.0.1:$silent connect 500 receive 500
MAP
ms_of() { # HH:MM:SS.mmm -> milliseconds since midnight
    local h m rest
    IFS=: read -r h m rest <<<"$1"
    echo $(((10#$h * 3600 + 10#$m * 60) * 1000 + 10#${rest%.*} * 1000 + 10#${rest#*.}))
}
# From the module's set-up of the PLCs to its "Can not connect" (its own timestamps, so that
# wine's start-up does not count): well under 10 s; an unbounded connect would take 21 s.
bound_ms=10000
for case in "02DW0100020 2 refusing" "03DW0200000 3 silent"; do
    read -r tag plc what <<<"$case"
    wine_run 1 read "$tag" --stations closed.txt --timestamps || continue
    expect "$err" "zelhost: read $tag: OFFLINE" "read of the $what PLC $plc"
    set_up=$(grep -m1 -oE '^[0-9:.]+ RavUDE: Set Plc '"$plc"' to Slot' "$err" | cut -d' ' -f1)
    failed=$(grep -m1 -oE '^[0-9:.]+ RavUDE : Can not connect to PLC '"$plc"' ' "$err" | cut -d' ' -f1)
    if [ -z "$set_up" ] || [ -z "$failed" ]; then
        echo "FAILED: read of the $what PLC $plc: no set-up or no failed connect in the log"
        sed 's/^/  err: /' "$err"
        failures=$((failures + 1))
        continue
    fi
    took=$(($(ms_of "$failed") - $(ms_of "$set_up")))
    echo "$what PLC $plc (connect 500 ms): the module gave up connecting after $took ms"
    if [ "$took" -ge "$bound_ms" ]; then
        echo "FAILED: connecting to the $what PLC $plc took $took ms, bound $bound_ms ms"
        failures=$((failures + 1))
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "zelhost Ethernet end-to-end under wine: $failures failed"
    exit 1
fi
echo "zelhost Ethernet end-to-end under wine: all passed"
