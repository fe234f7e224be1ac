#!/usr/bin/python3
"""A modbus/UDP slave that misbehaves on purpose, for tests of the master's datagram handling.

usage: udp_slave.py PORT [--late-ms N] [--log FILE]

Answers reads of holding registers (function 3) on 127.0.0.1:PORT, one MBAP frame per datagram, with
register n = n. Reads that start at these frame addresses misbehave:
  9000  the answer comes --late-ms late (default 400)
  9001  the answer comes twice
  9002  an answer with another transaction id (registers 0xBAD0) comes first, the right one 20 ms later
  9003  no answer at all
  9004  a datagram cut short in the middle of its frame comes first, the right answer 20 ms later
Every request received is logged as "TID ADDRESS" on a line of its own in --log.
"""
import argparse
import socket
import struct
import threading
import time


def answer(tid, unit, address, count, value=None):
    words = [value if value is not None else (address + k) & 0xFFFF for k in range(count)]
    pdu = struct.pack(">BB", 3, 2 * count) + b"".join(struct.pack(">H", w) for w in words)
    return struct.pack(">HHHB", tid, 0, 1 + len(pdu), unit) + pdu


def later(sock, peer, delay, datagram):
    def send():
        time.sleep(delay)
        sock.sendto(datagram, peer)
    threading.Thread(target=send, daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("--late-ms", type=int, default=400)
    p.add_argument("--log", default="")
    a = p.parse_args()
    log = open(a.log, "a", buffering=1) if a.log else None
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", a.port))
    while True:
        data, peer = sock.recvfrom(2048)
        if len(data) < 12:
            continue
        tid, proto, length, unit, function = struct.unpack(">HHHBB", data[:8])
        if proto != 0 or function != 3:
            continue
        address, count = struct.unpack(">HH", data[8:12])
        if log:
            log.write("%d %d\n" % (tid, address))
        count = max(1, min(count, 125))
        good = answer(tid, unit, address, count)
        if address == 9000:
            later(sock, peer, a.late_ms / 1000.0, good)
        elif address == 9001:
            sock.sendto(good, peer)
            sock.sendto(good, peer)
        elif address == 9002:
            sock.sendto(answer((tid + 1) & 0xFFFF, unit, address, count, 0xBAD0), peer)
            later(sock, peer, 0.02, good)
        elif address == 9003:
            pass
        elif address == 9004:
            sock.sendto(good[: len(good) - 3], peer)
            later(sock, peer, 0.02, good)
        else:
            sock.sendto(good, peer)


if __name__ == "__main__":
    main()
