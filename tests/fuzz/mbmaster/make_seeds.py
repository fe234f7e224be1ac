#!/usr/bin/python3
"""Writes a seed corpus for fuzz_mbmaster_frames into the directory given: good answers in every
framing, so that the fuzzer starts from frames that get deep into the decoders.

usage: make_seeds.py DIR
"""
import os
import struct
import sys


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def rtu(frame):
    c = crc16(frame)
    return frame + bytes([c & 0xFF, c >> 8])


def ascii_(frame):
    return b":" + (frame + bytes([(-sum(frame)) & 0xFF])).hex().upper().encode() + b"\r\n"


def mbap(tid, frame):
    return struct.pack(">HHH", tid, 0, len(frame)) + frame


def chunks(data, size):
    out = b""
    for i in range(0, len(data), size):
        part = data[i:i + size]
        out += bytes([len(part)]) + part
    return out + b"\x00"  # then silence


def header(framing, slave, fc, addr, qty, daniel=0, raw=False):
    return bytes([framing | (0x80 if raw else 0), slave, fc, addr >> 8, addr & 0xFF, qty >> 8, qty & 0xFF, daniel])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {}
    read10 = bytes([1, 3, 20]) + b"".join(struct.pack(">H", i) for i in range(10))
    coils = bytes([1, 1, 2, 0xCD, 0x01])
    wide = bytes([1, 3, 8]) + struct.pack(">II", 0x12345678, 0xFFFFFFFE)
    echo6 = bytes([1, 6, 0, 1, 0, 3])
    exc = bytes([1, 0x83, 2])
    for name, framing, wrap in (("rtu", 0, rtu), ("ascii", 1, ascii_), ("telnet_rtu", 3, rtu), ("telnet_ascii", 4, ascii_)):
        seeds[name + "_read"] = header(framing, 1, 3, 1, 10) + chunks(wrap(read10), 7)
        seeds[name + "_coils"] = header(framing, 1, 1, 20, 10) + chunks(wrap(coils), 3)
        seeds[name + "_wide"] = header(framing, 1, 3, 5001, 2, 1) + chunks(wrap(wide), 5)
        seeds[name + "_echo"] = header(framing, 1, 6, 2, 1) + chunks(wrap(echo6), 64)
        seeds[name + "_exception"] = header(framing, 1, 3, 1, 10) + chunks(wrap(exc), 1)
        seeds[name + "_raw"] = header(framing, 1, 3, 1, 10, raw=True) + chunks(wrap(read10), 9)
        # Answers looked past: another slave's, one for another quantity, then the request's own, in
        # one burst; and a write echo with two bytes more.
        other = bytes([2]) + read10[1:]
        shorter = bytes([1, 3, 4, 0, 1, 0, 2])
        seeds[name + "_passed_over"] = header(framing, 1, 3, 1, 10) + chunks(wrap(other) + wrap(shorter) + wrap(read10), 40)
        seeds[name + "_echo_extra"] = header(framing, 1, 16, 2, 2) + chunks(wrap(bytes([1, 16, 0, 1, 0, 2, 0, 0])), 64)
        # A late answer of the same shape, then the request's own: the connection decides between them.
        seeds[name + "_late_then_ours"] = header(framing, 1, 3, 1, 10) + bytes([255]) + chunks(wrap(read10) + wrap(read10), 13)
    seeds["telnet_negotiation"] = header(3, 1, 3, 1, 10) + chunks(
        bytes([255, 251, 3, 255, 251, 1, 255, 253, 0, 255, 250, 24, 1, 255, 240]) + rtu(read10).replace(b"\xff", b"\xff\xff"), 11)
    seeds["tcp_read"] = header(2, 1, 3, 1, 10) + chunks(mbap(1, read10), 13)
    seeds["tcp_stale"] = header(2, 1, 3, 1, 10) + chunks(mbap(7, read10) + mbap(1, read10), 20)
    seeds["tcp_bad_length"] = header(2, 1, 3, 1, 10) + chunks(struct.pack(">HHH", 1, 0, 65535) + b"\x01", 8)
    seeds["tcp_raw"] = header(2, 1, 3, 1, 10, raw=True) + chunks(mbap(1, read10), 50)
    seeds["tcp_echo_extra"] = header(2, 1, 16, 2, 2) + chunks(mbap(1, bytes([1, 16, 0, 1, 0, 2, 0, 0])), 50)
    seeds["tcp_exception_cut"] = header(2, 1, 3, 1, 10, raw=True) + chunks(mbap(1, bytes([1, 0x86])), 50)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
