#!/bin/sh
# Start-up cost of the headless commands, beside mbpoll doing the same against the same libmodbus slave:
# one register write, one poll of 125 registers, and `poll --help` alone. Each command runs RUNS times,
# pinned to one CPU, alternating with mbpoll; the table gives the medians of wall time, CPU time
# (user + system) and peak memory, and the ratios to mbpoll.
#   RUNS=20 bench/run startup   (CPU=0 picks the CPU)
set -eu
cd "$(dirname "$0")/../.."
build=build/bench
runs=${RUNS:-20}
cpu=${CPU:-0}

cmake --build "$build" --target quorvel64 -j2 >/dev/null
cc -O2 -o "$build/poll-slave" bench/poll/slave.c $(pkg-config --cflags --libs libmodbus)

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
taskset -c "$cpu" "$build/poll-slave" "$port" &
slave=$!
trap 'kill $slave 2>/dev/null || true' EXIT INT TERM
i=0
until /usr/bin/python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 50 ] || { echo "slave did not start" >&2; exit 1; }
    sleep 0.1
done

q="$build/app/quorvel64"
# Prints "wall-ms cpu-ms peak-KB" of one run: the child's own rusage and a monotonic clock, in
# microseconds (time(1) prints hundredths of a second, coarser than a start-up).
once() {
    taskset -c "$cpu" /usr/bin/python3 -c '
import os, subprocess, sys, time
t0 = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, ru = os.wait4(p.pid, 0)
wall = time.monotonic() - t0
if status != 0:
    sys.exit("failed: " + " ".join(sys.argv[1:]))
print("%.2f %.2f %d" % (wall * 1000, (ru.ru_utime + ru.ru_stime) * 1000, ru.ru_maxrss))
' "$@" || exit 1
}
# The median of column $1 of the lines on stdin.
median() {
    sort -n -k"$1" | awk -v c="$1" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

case_() {
    name=$1
    ours=$2
    theirs=$3
    : >"$build/startup-ours.txt"
    : >"$build/startup-theirs.txt"
    k=0
    while [ $k -lt "$runs" ]; do
        # shellcheck disable=SC2086
        once $ours >>"$build/startup-ours.txt"
        # shellcheck disable=SC2086
        [ -z "$theirs" ] || once $theirs >>"$build/startup-theirs.txt"
        k=$((k + 1))
    done
    ow=$(median 1 <"$build/startup-ours.txt")
    oc=$(median 2 <"$build/startup-ours.txt")
    om=$(median 3 <"$build/startup-ours.txt")
    if [ -n "$theirs" ]; then
        tw=$(median 1 <"$build/startup-theirs.txt")
        tc=$(median 2 <"$build/startup-theirs.txt")
        tm=$(median 3 <"$build/startup-theirs.txt")
        awk -v n="$name" -v ow="$ow" -v oc="$oc" -v om="$om" -v tw="$tw" -v tc="$tc" -v tm="$tm" 'BEGIN {
            printf "%-14s %8s %8s %8s   %8s %8s %8s   %5.2fx %5.2fx\n", n, ow, oc, om, tw, tc, tm, ow / tw, oc / (tc > 0 ? tc : 0.01)
        }'
    else
        printf "%-14s %8s %8s %8s\n" "$name" "$ow" "$oc" "$om"
    fi
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $runs runs each, CPU $cpu"
printf "%-14s %8s %8s %8s   %8s %8s %8s   %6s %6s\n" case "wall-ms" "cpu-ms" "peak-KB" "mbpoll" "cpu-ms" "peak-KB" wall cpu
case_ write "$q write tcp://127.0.0.1:$port?timeout=2000 --type register --address 10 --poll-delay 0 1234" \
    "mbpoll -m tcp -p $port -a 1 -r 10 -t 4 -1 -q 127.0.0.1 1234"
case_ poll "$q poll tcp://127.0.0.1:$port?timeout=2000 --type 3 --address 1 --length 125 --count 1 --rate 0 --poll-delay 0" \
    "mbpoll -m tcp -p $port -a 1 -r 1 -c 125 -t 4 -1 -q 127.0.0.1"
case_ "poll --help" "$q poll --help" ""
