#!/bin/sh
# The module against nodes7 (an S7 client written apart from snap7): `zelhost serve` runs soft
# PLCs; zelhost writes values through the module and the Ethernet PLC library, nodes7 reads
# them; nodes7 writes values, zelhost reads them through the module.
# Usage: nodes7_cross_check.sh ZELHOST NODE NPM VALUES_JS WORK_DIR
# Exits 77 (skipped) when node or npm is missing.
zelhost=$1 node=$2 npm=$3 script=$4 work=$5
. "$(dirname "$0")/../soft_plc_process.sh"

if ! command -v "$node" >/dev/null 2>&1 || ! command -v "$npm" >/dev/null 2>&1; then
    echo "node or npm is missing: skipped"
    exit 77
fi

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
soft_plc_pid=
finish() {
    # Only the server this script started, by its pid.
    if [ -n "$soft_plc_pid" ]; then kill "$soft_plc_pid" 2>/dev/null; wait "$soft_plc_pid" 2>/dev/null; fi
}
trap finish EXIT
fail() {
    echo "FAILED: $*"
    for file in serve.err zelhost.err node.err; do
        [ -s "$file" ] && { echo "--- $file"; cat "$file"; }
    done
    exit 1
}

cat >plant.sim <<'PLANT'
plc 2
inputs 16
outputs 16
markers 32
db 10 64
PLANT

start_soft_plc "$zelhost" stations.txt serve.out serve.err plant.sim || fail "zelhost serve did not start"
port=$(sed -n 's/^plc 2 = 127\.0\.0\.1:\([0-9]*\) .*/\1/p' stations.txt)
[ -n "$port" ] || fail "no port for PLC 2 in $(cat stations.txt)"

# Rows: the module's address, zelhost's type, the value, nodes7's address, nodes7's answer.
module_writes='
02DW0100002 word 48879 DB10,WORD2 48879
02DF0100014 float 3.25 DB10,REAL14 3.25
02MB001003 bit 1 M10.3 true
02DB0100020 byte 90 DB10,BYTE20 90
'
nodes7_writes='
02DW0100004 word 1234 DB10,WORD4 1234
02DF0100024 float -1.5 DB10,REAL24 -1.5
02MB001105 bit 1 M11.5 true
02DB0100030 byte 200 DB10,BYTE30 200
'

echo "$module_writes" | while read -r address type value item answer; do
    [ -n "$address" ] || continue
    "$zelhost" write "$address" "$value" --type "$type" --stations stations.txt \
        >zelhost.out 2>zelhost.err || fail "zelhost write $address $value"
done || exit 1
expected=$(echo "$module_writes" | awk 'NF { print $4 "=" $5 }')
items=$(echo "$module_writes" | awk 'NF { print $4 }')
# shellcheck disable=SC2086
read_back=$("$node" "$script" "$port" read $items 2>node.err) || fail "nodes7 read"
[ "$read_back" = "$expected" ] || fail "nodes7 read
$read_back
expected
$expected"

assignments=$(echo "$nodes7_writes" | awk 'NF { print $4 "=" $5 }')
# shellcheck disable=SC2086
"$node" "$script" "$port" write $assignments 2>node.err || fail "nodes7 write"
echo "$nodes7_writes" | while read -r address type value item answer; do
    [ -n "$address" ] || continue
    shown=$("$zelhost" read "$address" --type "$type" --stations stations.txt 2>zelhost.err) ||
        fail "zelhost read $address"
    [ "$shown" = "$address $type = $value" ] ||
        fail "zelhost read $address: '$shown', expected '$address $type = $value'"
done || exit 1
echo "module and nodes7 agree"
