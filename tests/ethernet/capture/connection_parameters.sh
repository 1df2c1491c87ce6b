#!/usr/bin/env bash
# The connection parameters of docs/ethernet-plcs.md, as Wireshark's COTP dissector reads them:
# one soft PLC per row (a CPU in that slot), our client connecting with the row's map line and
# station list slot, and tshark decoding each connection request's TSAPs from a capture on lo.
#   connection_parameters.sh ZELHOST TSHARK
# Exit 0 when it passes; 77 (with the reason) when this machine does not let us capture.
set -uo pipefail
zelhost=$1 tshark=$2
. "$(dirname "$0")/../soft_plc_process.sh"
. "$(dirname "$0")/capture_on_lo.sh"
skip=77

# PLC number, CPU slot, connection type in the map, the remote TSAP a CPU there must be asked.
rows=(
    "2 2 PG 0x0102"    # S7-300: rack 0, slot 2
    "3 2 OP 0x0202"    # S7-300 over an OP connection
    "4 2 basic 0x0302" # S7-300 over an S7 basic connection
    "5 3 PG 0x0103"    # S7-400 behind a two-slot power supply: slot 3
    "6 1 PG 0x0101"    # S7-1200 / S7-1500: rack 0, slot 1
)

work=$(mktemp -d "${TMPDIR:-/tmp}/zelmpi-tsaps.XXXXXX") || exit 1
soft_plc_pid=""
trap capture_cleanup EXIT
capture_needs_root
[ -x "$tshark" ] || fail "no tshark at '$tshark' (scripts/setup.sh installs it)"

# The plant: one CPU per row in the row's slot; the instance configuration: the same slots.
plant=$work/plant.sim tags=$work/rows.tags
: >"$plant"
printf '// CPU slot of each PLC\n' >"$work/ravUDE01.int"
: >"$tags"
for row in "${rows[@]}"; do
    read -r plc slot _ _ <<<"$row"
    printf 'plc %s\nslot %s\nmarkers 16\n' "$plc" "$slot" >>"$plant"
    printf '%s=%s\n' "$plc" "$slot" >>"$work/ravUDE01.int"
    printf 'plc%s_marker %02dMB0001 byte\n' "$plc" "$plc" >>"$tags"
done

served=$work/served.txt map=$work/stations.txt
start_soft_plc "$zelhost" "$served" "$work/serve.out" "$work/serve.err" "$plant" ||
    fail "zelhost serve did not start"
# The served map with each row's connection type; the port of each PLC for the capture.
declare -A port_of
: >"$map"
for row in "${rows[@]}"; do
    read -r plc _ type _ <<<"$row"
    line=$(grep -E "^plc $plc = " "$served") || fail "PLC $plc is not in the served map"
    port_of[$plc]=$(sed -E 's/.*:([0-9]+) .*/\1/' <<<"$line")
    sed -E "s/ type [A-Za-z]+/ type $type/" <<<"$line" >>"$map"
done
pcap=$work/tsaps.pcapng
capture_start "$pcap" "${port_of[@]}"
# The instance configuration is read from the current folder.
(cd "$work" && "$zelhost" poll "$tags" --stations "$map" --cycles 1 \
    >"$work/poll.out" 2>"$work/poll.err") || fail "zelhost poll failed"
capture_stop

# port, calling TSAP, called TSAP of every connection request; the ports of every confirm.
"$tshark" -r "$pcap" "${decode[@]}" -Y "cotp.type == 0x0e" \
    -T fields -e tcp.dstport -e cotp.src-tsap -e cotp.dst-tsap >"$work/requests.txt" 2>"$work/read.err" ||
    fail "tshark could not read the connection requests"
"$tshark" -r "$pcap" "${decode[@]}" -Y "cotp.type == 0x0d" -T fields -e tcp.srcport \
    >"$work/confirms.txt" 2>>"$work/read.err" || fail "tshark could not read the connection confirms"
malformed=$("$tshark" -r "$pcap" "${decode[@]}" -Y "_ws.malformed || _ws.expert.severity == error" 2>>"$work/read.err" |
    grep -c .)
for row in "${rows[@]}"; do
    read -r plc slot type tsap <<<"$row"
    port=${port_of[$plc]}
    seen=$(awk -v port="$port" '$1 == port { print $2 " " $3 }' "$work/requests.txt" | sort -u)
    echo "PLC $plc, slot $slot, type $type: connection request TSAPs (calling called) '$seen'"
    [ "$seen" = "0x0100 $tsap" ] || fail "PLC $plc: expected calling 0x0100, called $tsap"
    grep -qx "$port" "$work/confirms.txt" || fail "PLC $plc (port $port) confirmed no connection"
done
[ "$malformed" -eq 0 ] || fail "$malformed malformed packets"
echo "every row's TSAPs decode as the table says, and each CPU confirmed its connection"
