#!/usr/bin/python3
"""A pymodbus 3.0.0 slave for tests: modbus/TCP (IPv4 or IPv6), RTU or ASCII on a serial device.

usage: pymodbus_slave.py tcp|tls|udp|rtu|ascii WHERE [--host 127.0.0.1|::1] [--baud N] [--units 1,2] [--size N]
                         [--cert FILE --key FILE [--client-ca FILE]] [--refusing-units 5,6]
                         [--identity Key=Value;Key=Value] [--ready-file FILE]

WHERE is the TCP or UDP port or the serial device. udp: modbus/UDP, one MBAP frame per datagram. Data (zero_mode: frame address n is entry n):
  coils n = n % 2, discrete inputs n = (n % 3 == 0), holding registers n = n,
  input registers n = (7 * n) & 0xffff, for n in 0..SIZE-1 (SIZE 65536 unless --size; a request beyond
  the end gets exception 02).
tls: modbus/TCP security (the MBAP frames inside TLS 1.2 or later) with the server certificate and key
given; with --client-ca the server asks for a client certificate and verifies it against that CA.
Without --units every unit id is answered (broadcast 0 included); with it, only those units, others
are dropped silently. --refusing-units: those units' tables start at address 1000, so that a read of the
first points gets exception 02. --identity: the device identification objects (function 43/14) by their
pymodbus names (VendorName, ProductCode, MajorMinorRevision, VendorUrl, ProductName, ModelName,
UserApplicationName).
--ready-file: created once the serial device is open. pyserial empties the device's input queue at the end
of opening it, so a request written before then is lost; a caller waits for this file, not for the open.
"""
import argparse
import logging
import ssl

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server import StartSerialServer, StartTcpServer, StartTlsServer, StartUdpServer

def make_slave(size, start=0):
    return ModbusSlaveContext(
        co=ModbusSequentialDataBlock(start, [n % 2 for n in range(size)]),
        di=ModbusSequentialDataBlock(start, [1 if n % 3 == 0 else 0 for n in range(size)]),
        hr=ModbusSequentialDataBlock(start, list(range(size))),
        ir=ModbusSequentialDataBlock(start, [(7 * n) & 0xFFFF for n in range(size)]),
        zero_mode=True,
    )


def announce_open(ready_file):
    """Creates ready_file each time a serial device has been opened (and its input queue emptied)."""
    import serial

    plain_open = serial.Serial.open

    def open_and_announce(self):
        plain_open(self)
        with open(ready_file, "w", encoding="ascii"):
            pass

    serial.Serial.open = open_and_announce


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["tcp", "tls", "udp", "rtu", "ascii"])
    p.add_argument("where")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--baud", type=int, default=115200)
    p.add_argument("--units", default="")
    p.add_argument("--size", type=int, default=65536)
    p.add_argument("--cert", default="")
    p.add_argument("--key", default="")
    p.add_argument("--client-ca", default="")
    p.add_argument("--refusing-units", default="")
    p.add_argument("--identity", default="")
    p.add_argument("--ready-file", default="")
    a = p.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    refusing = {int(u) for u in a.refusing_units.split(",") if u}
    identity = None
    if a.identity:
        identity = ModbusDeviceIdentification(
            info_name=dict(item.split("=", 1) for item in a.identity.split(";") if item))
    if a.units:
        context = ModbusServerContext(
            slaves={int(u): make_slave(a.size, 1000 if int(u) in refusing else 0) for u in a.units.split(",")},
            single=False)
    else:
        context = ModbusServerContext(slaves=make_slave(a.size), single=True)
    if a.mode == "tls":
        sslctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        sslctx.minimum_version = ssl.TLSVersion.TLSv1_2
        sslctx.load_cert_chain(certfile=a.cert, keyfile=a.key)
        if a.client_ca:
            sslctx.load_verify_locations(cafile=a.client_ca)
            sslctx.verify_mode = ssl.CERT_REQUIRED
        # framer= keeps the MBAP header inside TLS, as Modbus/TCP security has it.
        StartTlsServer(context=context, sslctx=sslctx, address=(a.host, int(a.where)), framer=ModbusSocketFramer,
                       allow_reuse_address=True, identity=identity)
    elif a.mode == "udp":
        StartUdpServer(context=context, address=(a.host, int(a.where)), identity=identity)
    elif a.mode == "tcp":
        StartTcpServer(context=context, address=(a.host, int(a.where)), allow_reuse_address=True,
                       identity=identity)
    else:
        if a.ready_file:
            announce_open(a.ready_file)
        StartSerialServer(context=context, framer=ModbusRtuFramer if a.mode == "rtu" else ModbusAsciiFramer,
                          port=a.where, baudrate=a.baud, bytesize=8, parity="N", stopbits=1, timeout=0.005,
                          identity=identity)


if __name__ == "__main__":
    main()
