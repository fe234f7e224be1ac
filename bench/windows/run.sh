#!/bin/sh
# The windows benchmark (bench/run windows): the application, drawn on a virtual frame buffer (Xvfb),
# with N scan windows of 125 holding registers at scan rate R over one modbus/TCP connection or spread
# over several, against a libmodbus slave whose registers change every 100 ms. The application is
# pinned to CPU 0, the slave and the X server to CPU 1 (to CPU 0 too on a machine with one). One table
# row per case; windows_bench.cpp describes the columns. After 3 s of warm-up each case is measured for
# two phases of SECONDS_PER_CASE seconds (default 10): polls and CPU, then the event loop's lateness.
# A case N:M:R[:SIZES[:restored]] has N windows over M connections at scan rate R ms; SIZES (e.g.
# 220x120,160x90) sizes the windows in turn, and "restored" opens them from documents saved at those
# sizes, as a configuration restores them. The library's poll delay stays at its default.
#   SECONDS_PER_CASE=10 bench/run windows           (CASES="N:M:R ..." picks other cases)
set -eu
cd "$(dirname "$0")/../.."
build=build/bench
secs=${SECONDS_PER_CASE:-10}
cases=${CASES:-"1:1:100 10:1:100 100:1:100 300:1:100 10:10:100 100:10:100 300:30:100 10:1:1000 \
1:1:100:220x120 100:1:100:220x120,160x90,300x140,400x200 100:1:100:220x120,160x90,300x140,400x200:restored \
1000:100:1000"}

cmake --build "$build" --target windows_bench -j2 >/dev/null
cc -O2 -o "$build/poll-slave" bench/poll/slave.c $(pkg-config --cflags --libs libmodbus)

# The peers on a CPU of their own where there is a second one.
peer_cpu=1
[ "$(nproc)" -ge 2 ] || peer_cpu=0
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
home=$(mktemp -d)
taskset -c "$peer_cpu" "$build/poll-slave" "$port" changing &
slave=$!
xvfb=""
trap 'kill $slave $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT INT TERM
# Xvfb picks a free display and writes its number.
taskset -c "$peer_cpu" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$home/display" 2>/dev/null &
xvfb=$!
i=0
until [ -s "$home/display" ] && /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "the slave or Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
display=":$(cat "$home/display")"

echo "windows: Xvfb 1920x1080, libmodbus slave (changing registers), app on CPU 0, ${secs} s per case after 3 s warm-up"
echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%7s %5s %6s %9s %7s %7s %6s %6s %7s %7s %7s %6s %6s  %s\n' windows conns rate_ms nominal/s sent/s done/s \
    done% worst% p50_ms p99_ms max_ms cpu% rss_MB sizes
for c in $cases; do
    IFS=: read -r n m r sizes mode <<EOF
$c
EOF
    out=$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" DISPLAY="$display" \
        QT_QPA_PLATFORM=xcb taskset -c 0 "$build/bench/windows/windows_bench" "$port" "$n" "$m" "$r" "$secs" \
        "${sizes:-default}" "${mode:-new}" \
        2>"$home/err.txt") || { echo "case $c failed" >&2; cat "$home/err.txt" >&2; exit 1; }
    set -- $out
    printf '%7s %5s %6s %9s %7s %7s %6s %6s %7s %7s %7s %6s %6s  %s\n' "$@" "${sizes:-default}${mode:+ $mode}"
done
