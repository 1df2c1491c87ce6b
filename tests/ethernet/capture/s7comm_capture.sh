#!/usr/bin/env bash
# A capture of zelhost's traffic with the soft PLC decodes as well-formed S7comm: zelhost serve
# on loopback, tshark capturing on lo while zelhost poll reads the demo tags through the
# Ethernet PLC library, then Wireshark's dissectors count the S7comm packets and the malformed.
#   s7comm_capture.sh ZELHOST TSHARK EXAMPLES_DIR
# Exit 0 when it passes; 77 (with the reason) when this machine does not let us capture.
set -uo pipefail
zelhost=$1 tshark=$2 examples=$3
. "$(dirname "$0")/../soft_plc_process.sh"
. "$(dirname "$0")/capture_on_lo.sh"
skip=77

work=$(mktemp -d "${TMPDIR:-/tmp}/zelmpi-capture.XXXXXX") || exit 1
soft_plc_pid=""
trap capture_cleanup EXIT
capture_needs_root
if [ ! -x "$tshark" ]; then
    fail "no tshark at '$tshark' (scripts/setup.sh installs it)"
fi
"$tshark" -G protocols 2>/dev/null | grep -q $'\ts7comm$' || fail "this tshark has no s7comm dissector"

map=$work/stations.txt
start_soft_plc "$zelhost" "$map" "$work/serve.out" "$work/serve.err" || fail "zelhost serve did not start"
mapfile -t ports < <(grep -E '^plc ' "$map" | sed -E 's/.*:([0-9]+) .*/\1/')
[ "${#ports[@]}" -gt 0 ] || fail "no PLC in the station map"
pcap=$work/s7comm.pcapng
capture_start "$pcap" "${ports[@]}"

"$zelhost" poll "$examples/demo.tags" --stations "$map" --cycles 2 --interval 100 \
    >"$work/poll.out" 2>"$work/poll.err" || fail "zelhost poll failed"
capture_stop

count() { # variable display-filter: how many packets of the capture match the filter
    local matching
    matching=$("$tshark" -r "$pcap" "${decode[@]}" -Y "$2" 2>"$work/read.err") ||
        fail "tshark -r $pcap -Y '$2' failed"
    printf -v "$1" '%s' "$(grep -c . <<<"$matching")"
}
s7comm=0 setup=0 jobs=0 acks=0 refused=0 malformed=0
count s7comm s7comm
count setup "s7comm.param.func == 0xf0"
count jobs "s7comm.header.rosctr == 1 && s7comm.param.func == 0x04"
count acks "s7comm.header.rosctr == 3 && s7comm.param.func == 0x04"
count refused "s7comm.data.returncode && s7comm.data.returncode != 0xff"
count malformed "_ws.malformed || _ws.expert.severity == error"
echo "S7comm packets: $s7comm (setup communication $setup, read var jobs $jobs, ack-data $acks)"
echo "items not answered with success: $refused, malformed or erroneous packets: $malformed"
[ "$s7comm" -gt 0 ] || fail "no S7comm packet in the capture"
[ "$setup" -gt 0 ] || fail "no setup communication in the capture"
[ "$jobs" -gt 0 ] || fail "no read var job in the capture"
[ "$acks" -eq "$jobs" ] || fail "$jobs read var jobs, but $acks ack-data"
[ "$refused" -eq 0 ] || fail "$refused items were refused"
[ "$malformed" -eq 0 ] || {
    "$tshark" -r "$pcap" "${decode[@]}" -Y "_ws.malformed || _ws.expert.severity == error" -V |
        head -n 60
    fail "$malformed malformed packets"
}
echo "the capture decodes as well-formed S7comm"
