# A tshark capture on lo of some TCP ports, for the capture tests (sourced after
# ../soft_plc_process.sh). Expects $tshark, $work and $skip; sets capture_pid while it runs and
# decode, the tshark options that read those ports as ISO-on-TCP.

capture_pid="" decode=()

# Ends what the test started, by pid, and removes its folder (the test's EXIT trap).
capture_cleanup() {
    [ -n "$capture_pid" ] && kill -INT "$capture_pid" 2>/dev/null && wait "$capture_pid" 2>/dev/null
    [ -n "${soft_plc_pid:-}" ] && kill -TERM "$soft_plc_pid" 2>/dev/null && wait "$soft_plc_pid" 2>/dev/null
    rm -rf "$work"
}

# Exits 77 before anything starts when only root could capture.
capture_needs_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIPPED: capturing on lo needs root (running as uid $(id -u))"
        exit $skip
    fi
}

# capture_start PCAP PORT...: returns once tshark captures; exits 77 when this machine cannot.
capture_start() {
    local pcap=$1 filter="" port
    shift
    decode=()
    for port in "$@"; do
        filter+="${filter:+ or }tcp port $port"
        decode+=(-d "tcp.port==$port,tpkt")
    done
    "$tshark" -i lo -f "$filter" -w "$pcap" >"$work/capture.out" 2>"$work/capture.err" &
    capture_pid=$!
    if ! wait_for "$work/capture.err" "Capturing on" 30 "$capture_pid"; then
        if ! kill -0 "$capture_pid" 2>/dev/null; then
            capture_pid=""
            echo "SKIPPED: tshark cannot capture on lo here:"
            sed 's/^/  /' "$work/capture.err"
            exit $skip
        fi
        fail "tshark did not start capturing within 30 s"
    fi
}

# Ends the capture and waits until the file is complete.
capture_stop() {
    kill -INT "$capture_pid"
    wait "$capture_pid"
    capture_pid=""
}
