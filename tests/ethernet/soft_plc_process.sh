# Sourced by the test scripts that run `zelhost serve` as a process (POSIX sh): a wait for a
# line in a file, the soft PLC started in the background and waited for, and a failure that
# shows what the processes wrote.

# wait_for FILE TEXT SECONDS PID: until FILE holds TEXT; false when PID ends or time runs out.
wait_for() {
    wait_for_deadline=$(($(date +%s) + $3))
    while ! grep -qF -- "$2" "$1" 2>/dev/null; do
        kill -0 "$4" 2>/dev/null || return 1
        [ "$(date +%s)" -lt "$wait_for_deadline" ] || return 1
        sleep 0.1
    done
}

# start_soft_plc ZELHOST MAP OUT ERR [PLANT]: `zelhost serve` on ports the system chooses, its
# station map written to MAP, its output to OUT and ERR. Sets soft_plc_pid (the caller ends it,
# by that pid) and returns once the PLCs listen; false when serve ends first or takes 30 s.
start_soft_plc() {
    "$1" serve ${5:+"$5"} --port 0 --write-map "$2" >"$3" 2>"$4" &
    soft_plc_pid=$!
    wait_for "$4" "zelhost: serving" 30 "$soft_plc_pid"
}

# fail MESSAGE: says FAILED with the message and every .out and .err file in $work, and exits 1.
fail() {
    echo "FAILED: $*"
    for file in "$work"/*.out "$work"/*.err; do
        [ -s "$file" ] && sed "s|^|  ${file##*/}: |" "$file"
    done
    exit 1
}
