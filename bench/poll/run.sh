#!/bin/sh
# Polls per second and CPU per poll of `quorvel64 poll --rate 0 --poll-delay 0` against a libmodbus
# slave, beside mbpoll reading the same 125-register block back to back, in one run with everything
# pinned to one CPU. Last line: "ratio R", our polls per second over mbpoll's (medians of RUNS runs).
#   POLLS=50000 RUNS=5 bench/run poll   (CPU=0 picks the CPU)
set -eu
cd "$(dirname "$0")/../.."
build=build/bench
polls=${POLLS:-50000}
runs=${RUNS:-5}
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

# mbpoll has no count option: -1 with a list of slave addresses polls each once, back to back.
list=""
left=$polls
while [ "$left" -gt 0 ]; do
    n=$((left > 250 ? 250 : left))
    list="${list:+$list,}1:$n"
    left=$((left - n))
done

# Runs a command pinned to the CPU; prints "polls/s cpu-us/poll" from wall time and its user+system time.
measure() {
    /usr/bin/time -f "%e %U %S" -o "$build/poll-time.txt" taskset -c "$cpu" "$@" >/dev/null 2>"$build/poll-err.txt" || {
        echo "failed: $*" >&2
        cat "$build/poll-err.txt" >&2
        exit 1
    }
    awk -v n="$polls" '{ wall = $1; cpu = $2 + $3; if (wall <= 0) wall = 0.001;
                         printf "%.0f %.1f\n", n / wall, cpu * 1e6 / n }' "$build/poll-time.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours=""
theirs=""
ourcpu=""
theircpu=""
r=1
while [ $r -le "$runs" ]; do
    o=$(measure "$build/app/quorvel64" poll "tcp://127.0.0.1:$port?timeout=2000" --type 3 --address 1 --length 125 \
        --rate 0 --poll-delay 0 --count "$polls")
    m=$(measure mbpoll -m tcp -p "$port" -t 4 -r 1 -c 125 -1 -a "$list" 127.0.0.1)
    echo "run $r: quorvel64 poll $(echo "$o" | awk '{ print $1 " polls/s, " $2 " us CPU/poll" }');" \
        "mbpoll $(echo "$m" | awk '{ print $1 " polls/s, " $2 " us CPU/poll" }')"
    ours="$ours $(echo "$o" | cut -d' ' -f1)"
    theirs="$theirs $(echo "$m" | cut -d' ' -f1)"
    ourcpu="$ourcpu $(echo "$o" | cut -d' ' -f2)"
    theircpu="$theircpu $(echo "$m" | cut -d' ' -f2)"
    r=$((r + 1))
done
o=$(printf '%s\n' $ours | median)
m=$(printf '%s\n' $theirs | median)
echo "median: quorvel64 poll $o polls/s, mbpoll $m polls/s ($polls polls of 125 registers, CPU $cpu)"
echo "median CPU per poll: quorvel64 poll $(printf '%s\n' $ourcpu | median) us, mbpoll $(printf '%s\n' $theircpu | median) us"
awk -v o="$o" -v m="$m" 'BEGIN { printf "ratio %.2f\n", o / m }'
