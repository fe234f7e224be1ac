#!/bin/sh
# The library benchmark (bench/run library): reads of 10 and 125 holding registers over loopback
# modbus/TCP with poll delay 0 against a libmodbus slave, by this library and, in the same run, by a
# plain libmodbus client loop. Client and slave are pinned to CPU 0 (PEERS.md); rounds alternate
# between the clients and the medians are printed. Last line: "ratio R", ours / libmodbus requests per
# second for the 125-register read.
#
# Ours is measured three ways:
#   chained   the completion callback fetches the answer and submits the next request itself (one
#             thread does everything, as the libmodbus loop does): the ratio;
#   threaded  the callback wakes the requesting thread, which fetches and submits: one more thread
#             switch per request ("ratio threaded");
#   caller    the requesting thread reads the answers itself (ReadOnCaller, ServeConnection) and then
#             fetches and submits: the application's way on modbus/TCP links ("ratio caller").
# Environment: ROUNDS (default 5), SECONDS_PER_RUN (default 2), CPU (default 0).
set -eu
cd "$(dirname "$0")/../.."
ROUNDS=${ROUNDS:-5}
SECS=${SECONDS_PER_RUN:-2}
CPU=${CPU:-0}
BUILD=build/bench/library

cmake -S bench/library -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" >/dev/null

PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
taskset -c "$CPU" "$BUILD/libmodbus_server" "$PORT" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null; wait $SERVER 2>/dev/null || true' EXIT INT TERM
for _ in $(seq 50); do
    /usr/bin/python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$PORT)).close()" 2>/dev/null && break
    sleep 0.1
done

RESULTS=$(mktemp)
trap 'kill $SERVER 2>/dev/null; wait $SERVER 2>/dev/null || true; rm -f "$RESULTS"' EXIT INT TERM

run() { # name quantity command...
    name=$1 q=$2
    shift 2
    out=$(taskset -c "$CPU" "$@") || { echo "$name $q failed" >&2; exit 1; }
    echo "$name $q $out" >>"$RESULTS"
}

for round in $(seq "$ROUNDS"); do
    for q in 10 125; do
        run libmodbus "$q" "$BUILD/libmodbus_client" "$PORT" "$q" "$SECS"
        run chained "$q" "$BUILD/mbmaster_client" "$PORT" "$q" "$SECS" chained
        run threaded "$q" "$BUILD/mbmaster_client" "$PORT" "$q" "$SECS" threaded
        run caller "$q" "$BUILD/mbmaster_client" "$PORT" "$q" "$SECS" caller
    done
    echo "round $round of $ROUNDS done" >&2
done

median() { # name quantity column -> median
    awk -v n="$1" -v q="$2" -v c="$3" '$1 == n && $2 == q { print $c }' "$RESULTS" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "library: loopback modbus/TCP, poll delay 0, libmodbus slave, client and slave on CPU $CPU, $ROUNDS rounds of ${SECS} s, medians"
for q in 10 125; do
    for name in libmodbus chained threaded caller; do
        case $name in
        libmodbus) label="libmodbus client loop          " ;;
        chained) label="mbmaster, chained in callback  " ;;
        threaded) label="mbmaster, callback wakes thread" ;;
        caller) label="mbmaster, caller reads answers " ;;
        esac
        printf 'read %3d registers  %s  %8.0f req/s  %6.2f us CPU/req\n' "$q" "$label" \
            "$(median $name $q 3)" "$(median $name $q 4)"
    done
done
LM=$(median libmodbus 125 3)
printf 'ratio threaded %.2f\n' "$(echo "$(median threaded 125 3) $LM" | awk '{ print $1 / $2 }')"
printf 'ratio caller %.2f\n' "$(echo "$(median caller 125 3) $LM" | awk '{ print $1 / $2 }')"
printf 'ratio %.2f\n' "$(echo "$(median chained 125 3) $LM" | awk '{ print $1 / $2 }')"
