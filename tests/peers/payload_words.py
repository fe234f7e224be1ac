#!/usr/bin/python3
"""Registers that pymodbus 3.0's payload builder writes for values in every byte and word order.

One line per case: FORMAT VALUE W0 W1 [W2 W3], FORMAT the command-line name of a display format
(float-abcd, int64-dcba, ...), VALUE in decimal (floats with repr), the registers in hex from the
lowest address. Each row is also checked against the same value packed with Python's struct and its
bytes reordered by hand, so the builder's names for the orders are not taken on trust.
"""
import struct
import sys

from pymodbus.payload import BinaryPayloadBuilder

# ORDER: (byte order within a register, register order), as the builder names them.
ORDERS = {"abcd": (">", ">"), "cdab": (">", "<"), "badc": ("<", ">"), "dcba": ("<", "<")}
# TYPE: (builder method, struct code, values)
TYPES = {
    "float": ("add_32bit_float", ">f", [12.5, -0.25, 230.5, 1.0e-3, 3.4028234663852886e38]),
    "long": ("add_32bit_int", ">i", [0, 1, -1, 2147483647, -2147483648, 305419896]),
    "ulong": ("add_32bit_uint", ">I", [0, 1, 4294967295, 305419896, 2882400001]),
    "double": ("add_64bit_float", ">d", [12.5, -1.0e300, 3.141592653589793, 5e-324]),
    "int64": ("add_64bit_int", ">q", [0, -1, 1, 9223372036854775807, -9223372036854775808, 81985529216486895]),
    "uint64": ("add_64bit_uint", ">Q", [0, 1, 18446744073709551615, 81985529216486895, 9223372036854775808]),
}


def by_hand(code, value, order):
    raw = struct.pack(code, value)
    words = [raw[k:k + 2] for k in range(0, len(raw), 2)]
    if order in ("cdab", "dcba"):
        words.reverse()
    if order in ("badc", "dcba"):
        words = [w[::-1] for w in words]
    return [int.from_bytes(w, "big") for w in words]


def main():
    for type_name, (method, code, values) in TYPES.items():
        for order, (byteorder, wordorder) in ORDERS.items():
            for value in values:
                builder = BinaryPayloadBuilder(byteorder=byteorder, wordorder=wordorder)
                getattr(builder, method)(value)
                registers = builder.to_registers()
                if registers != by_hand(code, value, order):
                    sys.exit("builder and struct disagree on %s-%s %r" % (type_name, order, value))
                text = repr(float(value)) if "f" in code or "d" in code else str(value)
                print("%s-%s %s %s" % (type_name, order, text, " ".join("%04x" % r for r in registers)))


if __name__ == "__main__":
    main()
