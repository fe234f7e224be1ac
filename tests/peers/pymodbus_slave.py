#!/usr/bin/python3
"""A pymodbus 3.0.0 slave for tests: modbus/TCP (IPv4 or IPv6), RTU or ASCII on a serial device.

usage: pymodbus_slave.py tcp|rtu|ascii WHERE [--host 127.0.0.1|::1] [--baud N] [--units 1,2] [--size N]

WHERE is the TCP port or the serial device. Data (zero_mode: frame address n is entry n):
  coils n = n % 2, discrete inputs n = (n % 3 == 0), holding registers n = n,
  input registers n = (7 * n) & 0xffff, for n in 0..SIZE-1 (SIZE 65536 unless --size; a request beyond
  the end gets exception 02).
Without --units every unit id is answered (broadcast 0 included); with it, only those units, others
are dropped silently.
"""
import argparse
import logging

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server import StartSerialServer, StartTcpServer

def make_slave(size):
    return ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [n % 2 for n in range(size)]),
        di=ModbusSequentialDataBlock(0, [1 if n % 3 == 0 else 0 for n in range(size)]),
        hr=ModbusSequentialDataBlock(0, list(range(size))),
        ir=ModbusSequentialDataBlock(0, [(7 * n) & 0xFFFF for n in range(size)]),
        zero_mode=True,
    )


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["tcp", "rtu", "ascii"])
    p.add_argument("where")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--baud", type=int, default=115200)
    p.add_argument("--units", default="")
    p.add_argument("--size", type=int, default=65536)
    a = p.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    if a.units:
        context = ModbusServerContext(slaves={int(u): make_slave(a.size) for u in a.units.split(",")}, single=False)
    else:
        context = ModbusServerContext(slaves=make_slave(a.size), single=True)
    if a.mode == "tcp":
        StartTcpServer(context=context, address=(a.host, int(a.where)), allow_reuse_address=True)
    else:
        StartSerialServer(context=context, framer=ModbusRtuFramer if a.mode == "rtu" else ModbusAsciiFramer,
                          port=a.where, baudrate=a.baud, bytesize=8, parity="N", stopbits=1, timeout=0.005)


if __name__ == "__main__":
    main()
