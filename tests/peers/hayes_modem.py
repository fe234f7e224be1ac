#!/usr/bin/python3
"""A Hayes modem on a pty, for dial-up tests: AT commands, a dial, result codes, and after CONNECT a
relay of every byte to a serial device (where a slave listens), until one side hangs up.

usage: hayes_modem.py LINK RELAY [--busy N] [--no-carrier N] [--no-dialtone N] [--no-answer N]

LINK is made a symlink to the pty that the master opens. Numbers connect ("CONNECT 9600") unless
listed with an option (each may repeat): BUSY, NO CARRIER, NO DIALTONE, or no answer at all.
Commands: AT, ATZ, ATE0/ATE1, ATV1, ATH, ATD[T|P]number; anything else answers OK. While dialling any
character aborts the dial. The master hangs up by closing the line (DTR drops with it). SIGUSR1 drops
the carrier of a connected call: "NO CARRIER" and back to command mode.
Every step is printed to stdout: "dial N", "busy", "connect", "hangup", "drop", "abort".
"""
import argparse
import os
import select
import signal
import time

state = {"drop": False}


def on_usr1(signum, frame):
    state["drop"] = True


def log(text):
    print(text, flush=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("link")
    p.add_argument("relay")
    p.add_argument("--busy", action="append", default=[])
    p.add_argument("--no-carrier", action="append", default=[])
    p.add_argument("--no-dialtone", action="append", default=[])
    p.add_argument("--no-answer", action="append", default=[])
    a = p.parse_args()
    signal.signal(signal.SIGUSR1, on_usr1)

    master, slave = os.openpty()
    name = os.ttyname(slave)
    # The master sees end of file (EIO, POLLHUP) whenever nobody holds the slave side: that is how a
    # hang-up by the DTE shows. So the slave is not kept open here.
    os.close(slave)
    if os.path.lexists(a.link):
        os.unlink(a.link)
    os.symlink(name, a.link)
    relay = os.open(a.relay, os.O_RDWR | os.O_NOCTTY)
    import tty
    tty.setraw(relay)

    mode = "command"
    echo = True
    line = b""
    dialing_until = None
    opened = False

    def reply(text):
        os.write(master, b"\r\n" + text.encode() + b"\r\n")

    def command_input(data):
        nonlocal mode, echo, line, dialing_until
        for i, c in enumerate(data):
            if echo:
                os.write(master, bytes([c]))
            if c == 10:
                continue
            if c != 13:
                line += bytes([c])
                continue
            cmd = line.strip().upper()
            line = b""
            if not cmd.startswith(b"AT"):
                continue
            body = cmd[2:].decode(errors="replace")
            if body.startswith("D"):
                number = body[1:]
                if number[:1] in ("T", "P"):
                    number = number[1:]
                log("dial " + number)
                time.sleep(0.05)
                if number in a.busy:
                    log("busy")
                    reply("BUSY")
                elif number in a.no_carrier:
                    reply("NO CARRIER")
                elif number in a.no_dialtone:
                    reply("NO DIALTONE")
                elif number in a.no_answer:
                    mode = "dialing"
                    return data[i + 1:]
                else:
                    log("connect")
                    reply("CONNECT 9600")
                    mode = "data"
                    return data[i + 1:]
                continue
            if "E0" in body:
                echo = False
            if "E1" in body:
                echo = True
            if body.startswith("H"):
                log("hangup")
            reply("OK")
        return b""

    while True:
        poller = select.poll()
        poller.register(master, select.POLLIN)
        if mode == "data":
            poller.register(relay, select.POLLIN)
        events = dict(poller.poll(10))
        if state["drop"]:
            state["drop"] = False
            if mode == "data":
                log("drop")
                reply("NO CARRIER")
                mode = "command"
        ev = events.get(master, 0)
        data = b""
        if ev & select.POLLIN:
            try:
                data = os.read(master, 4096)
            except OSError:
                data = b""
        if data:
            opened = True
            if os.environ.get("MODEM_DEBUG"):
                log("rx %r in %s ev %d" % (data, mode, ev))
        # What the DTE wrote before it closed the line still counts; then the hang-up.
        while data:
            if mode == "data":
                os.write(relay, data)
                data = b""
            elif mode == "dialing":
                log("abort")  # any character stops a dial
                reply("NO CARRIER")
                mode = "command"
                data = data[1:]
            else:
                data = command_input(data)
        if mode == "data" and events.get(relay, 0) & select.POLLIN:
            os.write(master, os.read(relay, 4096))
        if ev & select.POLLHUP and not ev & select.POLLIN and os.environ.get("MODEM_DEBUG") and opened:
            log("hup in " + mode)
        if ev & select.POLLHUP and not ev & select.POLLIN:
            # nobody has the line open
            if opened:
                opened = False
                if mode != "command":
                    log("hangup")
                mode, line, echo = "command", b"", True
            time.sleep(0.01)

if __name__ == "__main__":
    main()
