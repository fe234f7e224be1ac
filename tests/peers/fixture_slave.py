#!/usr/bin/python3
"""A Modbus slave of our own for what no packaged peer offers: the Daniel/Enron/Omni 32-bit registers,
and answers that are wrong on purpose.

usage: fixture_slave.py rtu|ascii|tcp|rtu+tcp|ascii+tcp WHERE [--daniel] [--slave N] [--host H] [--late-ms MS]
                        [--ready-file FILE]

WHERE is a serial device (one end of a pty pair) or a TCP port. rtu+tcp and ascii+tcp serve the serial
framings over a plain TCP socket (a serial-to-Ethernet gateway in its raw mode). Data, n being the address in the frame:
  coil n = n % 2, input n = (n % 3 == 0), holding register n = n, input register n = 7n mod 65536.
  --daniel: registers n >= 5000 (register numbers from 5001) are 32 bits, four bytes on the wire, most
  significant first: n < 6999 integers, value (n - 5000) * -1000003 (mod 2^32), from n = 7000 on
  floats n + 0.5. Function 65 reads holding registers like function 3.
Misbehaviour: a read of holding registers (function 3) at these frame addresses answers wrongly:
  9000 bad CRC/LRC          9001 from slave+1           9002 with function 4
  9003 one register short   9004 byte count 2 too big   9005 garbage before the answer
  9006 no answer            9007 half the answer        9008 the answer twice
  9009 exception 04         9010 noise only             9011 answer in two parts, 30 ms apart
  9012 exception code 0     9013 ASCII: not hex         9014 ASCII: lower-case hex
  9015 the answer 400 ms late (serial lines)  9016 the answer --late-ms late (serial framings), while
       the requests that come meanwhile wait to be answered in turn
  TCP: 9020 MBAP length 65535 and garbage   9021 another transaction id only   9022 protocol id 1
       9023 answer in two segments 50 ms apart   9024 close the connection
       9025 a stale answer (transaction id - 1), then the right one   9026 MBAP header only
       9027 the answer's first 9 bytes, then after 400 ms the rest in one segment with the answer to
            the next request
Every other request is answered correctly, so each bad answer can be followed by a good one.
"""
import argparse
import os
import select
import socket
import struct
import sys
import termios
import threading
import time
import tty


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(frame):
    c = crc16(frame)
    return frame + bytes([c & 0xFF, c >> 8])


def lrc(data):
    return (-sum(data)) & 0xFF


def ascii_frame(frame, lower=False):
    text = (frame + bytes([lrc(frame)])).hex()
    return b":" + (text if lower else text.upper()).encode() + b"\r\n"


class Data:
    def __init__(self, daniel):
        self.daniel = daniel
        self.coils = {}
        self.hr = {}
        self.wide = {}

    def coil(self, n):
        return self.coils.get(n, n % 2)

    def reg(self, n):
        return self.hr.get(n, n & 0xFFFF)

    def is_wide(self, n):
        return self.daniel and n >= 5000

    def wide_value(self, n):
        if n in self.wide:
            return self.wide[n]
        if n >= 7000:
            return struct.unpack(">I", struct.pack(">f", n + 0.5))[0]
        return ((n - 5000) * -1000003) & 0xFFFFFFFF


class Slave:
    def __init__(self, data, unit):
        self.data = data
        self.unit = unit

    def answer(self, pdu):
        """PDU of the answer to a request PDU, or None."""
        d = self.data
        fc = pdu[0]
        try:
            if fc in (1, 2, 3, 4, 65):
                addr, qty = struct.unpack(">HH", pdu[1:5])
                if fc in (1, 2):
                    bits = [(d.coil(addr + i) if fc == 1 else (1 if (addr + i) % 3 == 0 else 0)) for i in range(qty)]
                    out = bytearray((qty + 7) // 8)
                    for i, b in enumerate(bits):
                        if b:
                            out[i // 8] |= 1 << (i % 8)
                    return bytes([fc, len(out)]) + bytes(out)
                if fc in (3, 65) and d.is_wide(addr):
                    out = b"".join(struct.pack(">I", d.wide_value(addr + i)) for i in range(qty))
                elif fc in (3, 65):
                    out = b"".join(struct.pack(">H", d.reg(addr + i)) for i in range(qty))
                elif d.is_wide(addr):
                    out = b"".join(struct.pack(">I", (7 * (addr + i)) & 0xFFFFFFFF) for i in range(qty))
                else:
                    out = b"".join(struct.pack(">H", (7 * (addr + i)) & 0xFFFF) for i in range(qty))
                return bytes([fc, len(out)]) + out
            if fc == 5:
                addr, value = struct.unpack(">HH", pdu[1:5])
                d.coils[addr] = 1 if value == 0xFF00 else 0
                return pdu[:5]
            if fc == 6:
                addr = struct.unpack(">H", pdu[1:3])[0]
                if d.is_wide(addr):
                    d.wide[addr] = struct.unpack(">I", pdu[3:7])[0]
                    return pdu[:7]
                d.hr[addr] = struct.unpack(">H", pdu[3:5])[0]
                return pdu[:5]
            if fc == 15:
                addr, qty, count = struct.unpack(">HHB", pdu[1:6])
                for i in range(qty):
                    d.coils[addr + i] = (pdu[6 + i // 8] >> (i % 8)) & 1
                return pdu[:5]
            if fc == 16:
                addr, qty, count = struct.unpack(">HHB", pdu[1:6])
                for i in range(qty):
                    if d.is_wide(addr):
                        d.wide[addr + i] = struct.unpack(">I", pdu[6 + 4 * i:10 + 4 * i])[0]
                    else:
                        d.hr[addr + i] = struct.unpack(">H", pdu[6 + 2 * i:8 + 2 * i])[0]
                return pdu[:5]
            if fc == 22:
                addr, and_mask, or_mask = struct.unpack(">HHH", pdu[1:7])
                d.hr[addr] = (d.reg(addr) & and_mask) | (or_mask & ~and_mask & 0xFFFF)
                return pdu[:7]
        except (struct.error, IndexError):
            return bytes([fc | 0x80, 3])
        return bytes([fc | 0x80, 1])


def trick_of(pdu):
    if len(pdu) >= 5 and pdu[0] == 3:
        addr = struct.unpack(">H", pdu[1:3])[0]
        if 9000 <= addr < 9100:
            return addr - 9000
    return None


def serial_parts(mode, unit, pdu, answer, trick):
    """The byte strings (with pauses between them, in seconds) that go back on a serial line."""
    def frame(u, p, bad=False, lower=False):
        if mode == "rtu":
            f = with_crc(bytes([u]) + p)
            return f[:-1] + bytes([f[-1] ^ 0x5A]) if bad else f
        f = ascii_frame(bytes([u]) + p, lower)
        return f[:-4] + (b"00" if f[-4:-2] != b"00" else b"11") + b"\r\n" if bad else f
    if trick is None:
        return [frame(unit, answer)]
    q = struct.unpack(">H", pdu[3:5])[0]
    if trick == 0:
        return [frame(unit, answer, bad=True)]
    if trick == 1:
        return [frame((unit + 1) & 0xFF, answer)]
    if trick == 2:
        return [frame(unit, bytes([4]) + answer[1:])]
    if trick == 3:
        return [frame(unit, bytes([3, 2 * (q - 1)]) + answer[2:-2])]
    if trick == 4:
        return [frame(unit, bytes([3, 2 * q + 2]) + answer[2:])]
    if trick == 5:
        return [b"\x13\xfe\x00" + frame(unit, answer)]
    if trick == 6:
        return []
    if trick == 7:
        f = frame(unit, answer)
        return [f[: len(f) // 2]]
    if trick == 8:
        return [frame(unit, answer) * 2]
    if trick == 9:
        return [frame(unit, bytes([0x83, 4]))]
    if trick == 10:
        return [bytes(range(0x40, 0x60))]
    if trick == 11:
        f = frame(unit, answer)
        return [f[:5], 0.03, f[5:]]
    if trick == 12:
        return [frame(unit, bytes([0x83, 0]))]
    if trick == 13 and mode == "ascii":
        return [b":01GG0200FA\r\n"]
    if trick == 14 and mode == "ascii":
        return [frame(unit, answer, lower=True)]
    if trick == 15:
        return [0.4, frame(unit, answer)]
    if trick == 16:
        return [LATE[0], frame(unit, answer)]
    return [frame(unit, answer)]


LATE = [0.4]


def serve_serial(mode, device, slave, ready_file=""):
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    # setraw empties the input queue: a request written before this line is lost, so callers wait
    # for ready_file rather than for the open.
    tty.setraw(fd)
    if ready_file:
        with open(ready_file, "w", encoding="ascii"):
            pass
    serve_stream(mode, fd, slave)


def serve_stream(mode, fd, slave):
    buf = b""
    while True:
        r, _, _ = select.select([fd], [], [], 0.005 if buf else None)
        if r:
            chunk = os.read(fd, 1024)
            if not chunk:
                return
            buf += chunk
            if mode == "ascii" and b"\n" not in buf:
                continue
            if mode == "rtu":
                continue  # a frame ends with 5 ms of silence
        if not buf:
            continue
        if mode == "rtu":
            req, buf = buf, b""
            if len(req) < 4 or crc16(req[:-2]) != (req[-2] | req[-1] << 8):
                continue
            unit, pdu = req[0], req[1:-2]
        else:
            line, _, buf = buf.partition(b"\n")
            start = line.rfind(b":")
            if start < 0:
                continue
            try:
                raw = bytes.fromhex(line[start + 1:].strip().decode())
            except ValueError:
                continue
            if len(raw) < 3 or lrc(raw[:-1]) != raw[-1]:
                continue
            unit, pdu = raw[0], raw[1:-1]
        if unit not in (0, slave.unit):
            continue
        answer = slave.answer(pdu)
        if unit == 0 or answer is None:
            continue
        for part in serial_parts(mode, unit, pdu, answer, trick_of(pdu)):
            if isinstance(part, float):
                time.sleep(part)
            else:
                os.write(fd, part)


def tcp_client(conn, slave):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    buf = b""
    carried = [b""]  # the rest of an answer, sent in front of the next one

    class Link:
        @staticmethod
        def sendall(data):
            conn.sendall(carried[0] + data)
            carried[0] = b""

        @staticmethod
        def close():
            conn.close()
    link = Link()
    try:
        while True:
            while len(buf) < 7 or len(buf) < 6 + struct.unpack(">H", buf[4:6])[0]:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                buf += chunk
            length = struct.unpack(">H", buf[4:6])[0]
            tid, unit, pdu = buf[0:2], buf[6], buf[7:6 + length]
            buf = buf[6 + length:]
            answer = slave.answer(pdu)

            def mbap(t, p, proto=b"\x00\x00"):
                return t + proto + struct.pack(">H", len(p) + 1) + bytes([unit]) + p
            trick = trick_of(pdu)
            if trick is None or trick < 20:
                if trick in (6,):
                    continue
                if trick == 1:
                    f = mbap(tid, answer)
                    link.sendall(f[:6] + bytes([(unit + 1) & 0xFF]) + f[7:])
                    continue
                if trick == 3:
                    q = struct.unpack(">H", pdu[3:5])[0]
                    link.sendall(mbap(tid, bytes([3, 2 * (q - 1)]) + answer[2:-2]))
                    continue
                if trick == 9:
                    link.sendall(mbap(tid, bytes([0x83, 4])))
                    continue
                link.sendall(mbap(tid, answer))
            elif trick == 20:
                link.sendall(tid + b"\x00\x00\xff\xff" + bytes([unit]) + b"\x55" * 40)
            elif trick == 21:
                link.sendall(mbap(bytes([tid[0] ^ 0x80, tid[1]]), answer))
            elif trick == 22:
                link.sendall(mbap(tid, answer, b"\x00\x01"))
            elif trick == 23:
                f = mbap(tid, answer)
                link.sendall(f[:4])
                time.sleep(0.05)
                link.sendall(f[4:])
            elif trick == 24:
                link.close()
                return
            elif trick == 25:
                old = (struct.unpack(">H", tid)[0] - 1) & 0xFFFF
                link.sendall(mbap(struct.pack(">H", old), answer) + mbap(tid, answer))
            elif trick == 26:
                link.sendall(mbap(tid, answer)[:7])
            elif trick == 27:
                f = mbap(tid, answer)
                link.sendall(f[:9])
                time.sleep(0.4)
                carried[0] = f[9:]
    except OSError:
        pass
    finally:
        conn.close()


def stream_client(mode, conn, slave):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        serve_stream(mode, conn.fileno(), slave)
    except OSError:
        pass
    finally:
        conn.close()


def serve_tcp(host, port, slave, mode="tcp"):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    srv = socket.socket(family, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((host, port))
    srv.listen(8)
    while True:
        conn, _ = srv.accept()
        if mode == "tcp":
            threading.Thread(target=tcp_client, args=(conn, slave), daemon=True).start()
        else:
            threading.Thread(target=stream_client, args=(mode.split("+")[0], conn, slave), daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["rtu", "ascii", "tcp", "rtu+tcp", "ascii+tcp"])
    p.add_argument("where")
    p.add_argument("--daniel", action="store_true")
    p.add_argument("--slave", type=int, default=1)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--late-ms", type=int, default=400)
    p.add_argument("--ready-file", default="")
    a = p.parse_args()
    LATE[0] = a.late_ms / 1000.0
    slave = Slave(Data(a.daniel), a.slave)
    if a.mode.endswith("tcp"):
        serve_tcp(a.host, int(a.where), slave, a.mode)
    else:
        serve_serial(a.mode, a.where, slave, a.ready_file)


if __name__ == "__main__":
    main()
