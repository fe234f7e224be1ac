#!/bin/sh
# The automation benchmark (bench/run automation): `quorvel64 -Automation` on a private session bus
# against a pymodbus slave, driven by one QtDBus client connection. It measures
#   - method calls per second: ReadValue on a document, beside Ping of the same object, which the bus
#     library answers inside the application (the floor of a call through the bus daemon);
#   - the time from a WriteValue call until the slave holds the value (read back with libmodbus), at the
#     automation period SCANRATE, beside a libmodbus write straight to the slave. The application runs
#     with a fresh home, so with the defaults of a modbus/TCP link: no pause between requests, and a
#     write goes out behind at most the poll in flight.
# Everything is pinned to one CPU (PEERS.md). Last line: "ratio R", ReadValue calls per second over Ping
# calls per second (medians of RUNS runs).
#   CALLS=5000 WRITES=40 SCANRATE=50 RUNS=5 bench/run automation   (CPU=0 picks the CPU)
set -eu
cd "$(dirname "$0")/../.."
build=build/bench
calls=${CALLS:-5000}
writes=${WRITES:-40}
scanrate=${SCANRATE:-50}
runs=${RUNS:-5}
cpu=${CPU:-0}

cmake --build "$build" --target quorvel64 -j2 >/dev/null
cmake -S bench/automation -B "$build/automation" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/automation" >/dev/null

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
taskset -c "$cpu" /usr/bin/python3 tests/peers/pymodbus_slave.py tcp "$port" >/dev/null 2>&1 &
slave=$!
home=$(mktemp -d)
trap 'kill $slave 2>/dev/null || true; rm -rf "$home"' EXIT INT TERM
i=0
until /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "slave did not start" >&2; exit 1; }
    sleep 0.1
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

reads="" pings="" lat="" direct=""
r=1
while [ "$r" -le "$runs" ]; do
    # The application ends when the client releases its document; the bus ends with the session.
    out=$(HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
        taskset -c "$cpu" dbus-run-session -- sh -c \
        "'$build/app/quorvel64' -Automation & app=\$!; '$build/automation/automation_client' $port $calls $writes $scanrate; rc=\$?; wait \$app; exit \$rc" \
        2>"$home/err.txt") || { cat "$home/err.txt" >&2; exit 1; }
    echo "run $r: $(echo "$out" | grep -v RESULT | tr '\n' ' ')"
    set -- $(echo "$out" | grep RESULT)
    reads="$reads $2" pings="$pings $3" lat="$lat $4" direct="$direct $5"
    r=$((r + 1))
done
m_read=$(printf '%s\n' $reads | median)
m_ping=$(printf '%s\n' $pings | median)
echo "median: ReadValue $m_read calls/s, Ping $m_ping calls/s ($calls calls each, CPU $cpu)"
echo "median: WriteValue until the slave holds it $(printf '%s\n' $lat | median) ms at a $scanrate ms automation period;" \
    "libmodbus write $(printf '%s\n' $direct | median) ms"
awk -v o="$m_read" -v m="$m_ping" 'BEGIN { printf "ratio %.2f\n", o / m }'
