#!/usr/bin/python3
"""A Telnet serial server of our own: Telnet on TCP in front of a serial device, relaying RTU frames
both ways (0xFF doubled), with misbehaviour on request.

usage: telnet_relay.py PORT DEVICE [--host 127.0.0.1|::1]

It opens with the offers ser2net makes (WILL SGA, WILL ECHO, DO BINARY, WILL BINARY) and writes every
Telnet command it receives to stdout as "got VERB OPTION". A read of holding registers (function 3)
at these frame addresses is answered with Telnet trouble:
  9100  IAC SB and a few bytes, then nothing more: the answer is never sent (a stalled command)
  9101  the answer with an IAC split from its command across two segments (IAC NOP inside)
  9102  the answer with IAC NOP, IAC WILL ECHO and IAC DO 24 in its middle
  9103  a subnegotiation of 1000 bytes before the answer
The slave behind the device answers every other request as it likes.
"""
import argparse
import os
import select
import socket
import struct
import sys
import time
import tty

IAC, DONT, DO, WONT, WILL, SB, SE, NOP = 255, 254, 253, 252, 251, 250, 240, 241
NAMES = {DONT: "DONT", DO: "DO", WONT: "WONT", WILL: "WILL"}


def escape(data):
    return data.replace(b"\xff", b"\xff\xff")


class Decoder:
    def __init__(self):
        self.state = "data"
        self.verb = 0

    def feed(self, data):
        out = bytearray()
        for c in data:
            if self.state == "data":
                if c == IAC:
                    self.state = "iac"
                else:
                    out.append(c)
            elif self.state == "iac":
                if c == IAC:
                    out.append(c)
                    self.state = "data"
                elif c in NAMES:
                    self.verb = c
                    self.state = "verb"
                elif c == SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "verb":
                print("got %s %d" % (NAMES[self.verb], c), flush=True)
                self.state = "data"
            elif self.state == "sb":
                if c == IAC:
                    self.state = "sbiac"
            elif self.state == "sbiac":
                self.state = "data" if c == SE else "sb"
        return bytes(out)


def trick_of(frame):
    if len(frame) >= 8 and frame[1] == 3:
        addr = struct.unpack(">H", frame[2:4])[0]
        if 9100 <= addr < 9200:
            return addr - 9100
    return None


def serve(conn, fd):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    conn.sendall(bytes([IAC, WILL, 3, IAC, WILL, 1, IAC, DO, 0, IAC, WILL, 0]))
    dec = Decoder()
    trick = None
    while True:
        r, _, _ = select.select([conn, fd], [], [])
        if conn in r:
            data = conn.recv(4096)
            if not data:
                return
            frame = dec.feed(data)
            if frame:
                trick = trick_of(frame)
                os.write(fd, frame)
        if fd in r:
            answer = os.read(fd, 4096)
            # collect the whole answer (the slave writes it in one go; allow a short gap)
            while select.select([fd], [], [], 0.01)[0]:
                answer += os.read(fd, 4096)
            if trick is None:
                conn.sendall(escape(answer))
            elif trick == 0:
                conn.sendall(bytes([IAC, SB, 24, 1, 2]))
            elif trick == 1:
                half = len(answer) // 2
                conn.sendall(escape(answer[:half]) + bytes([IAC]))
                time.sleep(0.03)
                conn.sendall(bytes([NOP]) + escape(answer[half:]))
            elif trick == 2:
                half = len(answer) // 2
                conn.sendall(escape(answer[:half]) + bytes([IAC, NOP, IAC, WILL, 1, IAC, DO, 24]) + escape(answer[half:]))
            elif trick == 3:
                conn.sendall(bytes([IAC, SB, 24]) + b"A" * 1000 + bytes([IAC, SE]) + escape(answer))
            else:
                conn.sendall(escape(answer))
            trick = None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("device")
    p.add_argument("--host", default="127.0.0.1")
    a = p.parse_args()
    fd = os.open(a.device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    srv = socket.socket(socket.AF_INET6 if ":" in a.host else socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((a.host, a.port))
    srv.listen(1)
    while True:
        conn, _ = srv.accept()
        try:
            serve(conn, fd)
        except OSError:
            pass
        conn.close()


if __name__ == "__main__":
    main()
