#!/bin/sh
# The serial line benchmark (bench/run rtu): `quorvel64 poll rtu:PTY --rate 0 --poll-delay 0` against a
# libmodbus RTU slave on the other end of a socat pty pair, beside mbpoll polling the same block on the
# same pair, both at 115200 baud with a 1 s time-out. A pty has no baud timing: this measures what each
# master costs per request and the silences it keeps between frames, not the line. Everything (socat,
# slave, master) is pinned to one CPU. Last line: "ratio R", our polls per second over mbpoll's (medians
# of RUNS runs).
#   POLLS=5000 RUNS=5 LENGTH=10 bench/run rtu   (CPU=0 picks the CPU)
set -eu
cd "$(dirname "$0")/../.."
build=build/bench
polls=${POLLS:-5000}
runs=${RUNS:-5}
length=${LENGTH:-10}
cpu=${CPU:-0}

cmake --build "$build" --target quorvel64 -j2 >/dev/null
cc -O2 -o "$build/rtu-slave" bench/rtu/slave.c $(pkg-config --cflags --libs libmodbus)

dir=$(mktemp -d)
taskset -c "$cpu" socat pty,raw,echo=0,link="$dir/master" pty,raw,echo=0,link="$dir/slave" &
socat=$!
slave=""
trap 'kill $slave $socat 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
i=0
until [ -e "$dir/master" ] && [ -e "$dir/slave" ]; do
    i=$((i + 1))
    [ $i -lt 50 ] || { echo "socat did not start" >&2; exit 1; }
    sleep 0.1
done
taskset -c "$cpu" "$build/rtu-slave" "$dir/slave" &
slave=$!
sleep 0.3

# mbpoll has no count option: -1 with a list of slave addresses polls each once, back to back. The
# list names slave 1 again and again: a range (1:250) would ask 250 slaves, and on a serial line all
# but one of them time out.
list=$(awk -v n="$polls" 'BEGIN { for (k = 0; k < n; ++k) printf "%s1", k ? "," : "" }')

# Runs a command pinned to the CPU; prints "polls/s cpu-us/poll" from wall time and its user+system time.
measure() {
    /usr/bin/time -f "%e %U %S" -o "$dir/time.txt" taskset -c "$cpu" "$@" >/dev/null 2>"$dir/err.txt" || {
        echo "failed: $*" >&2
        cat "$dir/err.txt" >&2
        exit 1
    }
    awk -v n="$polls" '{ wall = $1; cpu = $2 + $3; if (wall <= 0) wall = 0.001;
                         printf "%.0f %.1f\n", n / wall, cpu * 1e6 / n }' "$dir/time.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours="" theirs="" ourcpu="" theircpu=""
r=1
while [ $r -le "$runs" ]; do
    o=$(measure "$build/app/quorvel64" poll "rtu:$dir/master?baud=115200&parity=none&timeout=1000" --type 3 \
        --address 1 --length "$length" --rate 0 --poll-delay 0 --count "$polls")
    m=$(measure mbpoll -m rtu -b 115200 -P none -o 1 -t 4 -r 1 -c "$length" -1 -a "$list" "$dir/master")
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
echo "rtu: socat pty pair, libmodbus RTU slave, 115200 baud, 1 s time-out, everything on CPU $cpu; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median: quorvel64 poll $o polls/s, mbpoll $m polls/s ($polls polls of $length registers)"
echo "median CPU per poll: quorvel64 poll $(printf '%s\n' $ourcpu | median) us, mbpoll $(printf '%s\n' $theircpu | median) us"
awk -v o="$o" -v m="$m" 'BEGIN { printf "ratio %.2f\n", o / m }'
