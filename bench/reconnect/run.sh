#!/bin/sh
# The reconnect run, by hand (not part of the test suite): the application opens a configuration of
# WINDOWS scan windows on one modbus/TCP connection to a pymodbus slave (made with the defaults of a
# new connection: reconnect on), polls for POLL_S seconds, then the slave stops for OUTAGE_S seconds
# and comes back on the same port. Every STEP_S seconds a row gives the phase, the application's
# resident memory and open descriptors, and how many windows the slave saw polling in that step. At
# the end it checks that every window polled again after the slave came back, and times how long the
# application takes to end on SIGTERM.
#   bench/reconnect/run.sh        (WINDOWS=50 RATE_MS=1000 POLL_S=600 OUTAGE_S=30 AFTER_S=60 STEP_S=10)
# BUILD names the build tree (default build/test); QPA the Qt platform (default offscreen; xcb needs
# DISPLAY). Exit 0 when every window polled again and SIGTERM ended the application within 5 s.
# In a sanitizer build the allocator keeps freed memory aside for a while: the run turns that off
# (ASAN_OPTIONS quarantine_size_mb=0, unless ASAN_OPTIONS is set), so that the resident memory shows
# what the application holds.
set -eu
cd "$(dirname "$0")/../.."
build=${BUILD:-build/test}
windows=${WINDOWS:-50}
rate=${RATE_MS:-1000}
poll_s=${POLL_S:-600}
outage_s=${OUTAGE_S:-30}
after_s=${AFTER_S:-60}
step_s=${STEP_S:-10}

nice -n 10 cmake --build "$build" --target quorvel64 quorvel64_gui reconnect_make_config >/dev/null

work=$(mktemp -d)
slave=""
app=""
cleanup() {
    [ -z "$slave" ] || kill "$slave" 2>/dev/null || true
    [ -z "$app" ] || kill -KILL "$app" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/bench/reconnect/reconnect_make_config" "$work" "$port" "$windows" "$rate"

start_slave() {
    /usr/bin/python3 bench/reconnect/slave.py "$port" "$work/reads.log" 2>>"$work/slave.err" &
    slave=$!
    i=0
    until /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null; do
        i=$((i + 1))
        [ $i -lt 100 ] || { echo "the slave did not start" >&2; exit 1; }
        sleep 0.1
    done
}
# Windows the slave saw polling from second $1 on (up to second $2 when given).
polling_since() {
    awk -v from="$1" -v to="${2:-9999999999}" \
        '$1 >= from && $1 < to { for (i = 2; i <= NF; i++) seen[$i] = 1 } END { n = 0; for (a in seen) n++; print n }' \
        "$work/reads.log" 2>/dev/null || echo 0
}
row() {
    now=$(date +%s)
    rss=$(awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$app/status")
    fds=$(ls "/proc/$app/fd" | wc -l)
    printf '%6s %-8s %7s %4s %8s\n' "$(($now - $t0))" "$1" "$rss" "$fds" "$(polling_since $(($now - $step_s)) $now)"
}
run_phase() { # NAME SECONDS
    end=$(($(date +%s) + $2))
    while [ "$(date +%s)" -lt "$end" ]; do
        sleep "$step_s"
        row "$1"
    done
}

start_slave
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_CACHE_HOME="$work/home/cache" QT_QPA_PLATFORM="${QPA:-offscreen}" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=0:detect_leaks=0}" \
    "$build/app/quorvel64" --restore "$work/run.tst" >"$work/app.out" 2>"$work/app.err" &
app=$!
t0=$(date +%s)

echo "reconnect run: $windows windows at $rate ms on one modbus/TCP link to pymodbus; ${poll_s} s polling," \
    "slave away ${outage_s} s, ${after_s} s after; build $build"
echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%6s %-8s %7s %4s %8s\n' t_s phase rss_MB fds polling
run_phase polling "$poll_s"
kill "$slave"
wait "$slave" 2>/dev/null || true
slave=""
stopped=$(date +%s)
run_phase away "$outage_s"
start_slave
back=$(date +%s)
run_phase back "$after_s"

# Windows that polled again once the slave was back, and how soon all of them did.
again=$(polling_since "$back")
first_all=$(awk -v from="$back" -v n="$windows" \
    '$1 >= from { for (i = 2; i <= NF; i++) seen[$i] = 1; c = 0; for (a in seen) c++; if (c >= n) { print $1 - from; exit } }' \
    "$work/reads.log")
echo "windows polling again after the slave came back: $again of $windows (all of them after ${first_all:-never} s)"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"

started=$(date +%s%N)
kill -TERM "$app"
i=0
while kill -0 "$app" 2>/dev/null && [ $i -lt 100 ]; do
    sleep 0.05
    i=$((i + 1))
done
if kill -0 "$app" 2>/dev/null; then
    echo "SIGTERM: the application did not end within 5 s"
    status=1
else
    wait "$app" 2>/dev/null || true
    app=""
    echo "SIGTERM: the application ended after $(( ($(date +%s%N) - started) / 1000000 )) ms"
    status=0
fi
[ "$again" -eq "$windows" ] || status=1
exit $status
