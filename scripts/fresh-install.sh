#!/usr/bin/env bash
# Installs the built package on a new Debian 12 as a user would, and tries it: a minimal chroot made by
# debootstrap from Debian's archive, `apt install ./quorvel64_*.deb`, then `quorvel64 --version` before
# anything else is installed, `quorvel64 poll` against a pymodbus slave on 127.0.0.1, a `gdbus call` that
# starts the automation service by D-Bus activation on a `dbus-run-session` bus, and `apt purge`, after
# which no file of the package may be left.
# usage: scripts/fresh-install.sh [DEB=build/package/quorvel64_*.deb] [CHROOT_DIR=/tmp/fresh-install]
#        (as root; run scripts/package.sh first)
# The bare system is made once and kept in /tmp/fresh.base (shared with the test-suite check of a new
# machine); every run starts from a new copy of it. The log is /tmp/fresh-install.log.
set -u
cd "$(dirname "$0")/.."
deb=${1:-$(ls -t build/package/quorvel64_*.deb 2>/dev/null | head -1)}
root=${2:-/tmp/fresh-install}
base=/tmp/fresh.base
log=/tmp/fresh-install.log
[ -f "$deb" ] || { echo "no package: run scripts/package.sh first"; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot)"; exit 2; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
if [ ! -x "$base/bin/bash" ]; then
  # Made aside and moved into place, so that a run beside this one never sees half a system.
  tmp=$(mktemp -d /tmp/fresh.base.XXXXXX)
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  debootstrap --variant=minbase bookworm "$tmp" "$mirror" >/tmp/fresh-debootstrap.log 2>&1 \
    || { echo "debootstrap failed: see /tmp/fresh-debootstrap.log"; rm -rf "$tmp"; exit 1; }
  cp /etc/apt/sources.list.d/debian.sources "$tmp/etc/apt/sources.list.d/" 2>/dev/null && rm -f "$tmp/etc/apt/sources.list"
  cp /etc/hosts "$tmp/etc/hosts"
  [ -x "$base/bin/bash" ] || { rm -rf "$base" && mv "$tmp" "$base"; }
  rm -rf "$tmp"
fi
unmount() { for m in dev/pts dev sys proc; do umount "$root/$m" 2>/dev/null; done; }
unmount
rm -rf "$root" && cp -a "$base" "$root" || { echo "cannot copy $base to $root"; exit 1; }
trap unmount EXIT
cp "$deb" "$root/root/"
cp tests/peers/pymodbus_slave.py "$root/root/"
for m in proc sys dev dev/pts; do mountpoint -q "$root/$m" || mount --bind "/$m" "$root/$m"; done

# What runs inside: with "client" as argument, the D-Bus client part on the session bus that
# dbus-run-session made for it.
cat >"$root/root/try.sh" <<'INSIDE'
set -eu
step() { echo; echo "== $*"; }
port=15020
if [ "${1:-}" = client ]; then
  q() { gdbus call --session --dest org.quorvel64.Quorvel64 "$@"; }
  q --object-path /Quorvel64 --method Quorvel64.Application.Connect tcp://127.0.0.1:$port
  doc=$(q --object-path /Quorvel64 --method Quorvel64.Application.CreateDocument | grep -o "/Quorvel64/Document/[0-9]*")
  echo "document $doc"
  q --object-path "$doc" --method Quorvel64.Document.SetScanRate 100
  q --object-path "$doc" --method Quorvel64.Document.CreatePollRequest -- 1 40001 4
  for _ in $(seq 50); do
    r=$(q --object-path "$doc" --method Quorvel64.Document.ReadValue -- 1 3)
    case $r in *270,*) sleep 0.1 ;; *) break ;; esac
  done
  echo "ReadValue 1 3: $r"
  [ "$r" = "(int16 0, int16 3)" ] || { echo "unexpected answer"; exit 1; }
  q --object-path "$doc" --method Quorvel64.Document.Release
  exit 0
fi
cd /root
step "apt install ./$DEB"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "./$DEB" >/tmp/apt.log || { cat /tmp/apt.log; exit 1; }
dpkg -L quorvel64 | tee /root/files

step "quorvel64 --version, with nothing but the package and its dependencies installed"
if quorvel64 --help 2>&1 | grep -q -- "--version"; then quorvel64 --version; else quorvel64 --help; fi

step "peers: a pymodbus slave, a D-Bus session bus, gdbus"
apt-get install -y -qq --no-install-recommends python3-pymodbus python3-serial python3-serial-asyncio \
  dbus-daemon libglib2.0-bin >/tmp/apt-peers.log || { cat /tmp/apt-peers.log; exit 1; }
/usr/bin/python3 pymodbus_slave.py tcp $port >/tmp/slave.log 2>&1 &
slave=$!
trap 'kill $slave 2>/dev/null' EXIT
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done

step "quorvel64 poll tcp://127.0.0.1:$port --type 3 --address 1 --length 4 --count 1"
quorvel64 poll tcp://127.0.0.1:$port --type 3 --address 1 --length 4 --count 1 | tee /tmp/poll.out
grep -q "40004" /tmp/poll.out

step "a gdbus call starts the service by D-Bus activation (no display)"
dbus-run-session -- bash /root/try.sh client

step "apt purge quorvel64: nothing of it is left"
apt-get purge -y -qq quorvel64 >/dev/null
left=0
while read -r f; do
  if [ -f "$f" ] || [ -L "$f" ]; then echo "left: $f"; left=1; fi
  case $f in /usr/share/doc/quorvel64) [ -d "$f" ] && { echo "left: $f/"; left=1; } ;; esac
done </root/files
[ $left -eq 0 ] && echo "nothing left"
exit $left
INSIDE
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  DEBIAN_FRONTEND=noninteractive DEB="$(basename "$deb")" bash /root/try.sh >"$log" 2>&1
rc=$?
cat "$log"
[ $rc -eq 0 ] && echo "fresh install: passed" || echo "fresh install: FAILED (see $log)"
exit $rc
