#!/usr/bin/python3
"""The reconnect run's slave (bench/reconnect/run.sh): a pymodbus modbus/TCP slave on 127.0.0.1:PORT
whose holding register n holds n, and which appends to LOG, once a second, the time and the start
addresses of the holding register blocks read in that second:
    1765620902 1 11 21 31 ...
usage: slave.py PORT LOG
"""
import logging
import sys
import threading
import time

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer

seen = set()
lock = threading.Lock()


class Recording(ModbusSequentialDataBlock):
    def getValues(self, address, count=1):
        with lock:
            seen.add(address)
        return super().getValues(address, count)


def writer(path):
    while True:
        time.sleep(1)
        with lock:
            reads = sorted(seen)
            seen.clear()
        with open(path, "a") as log:
            log.write("%d %s\n" % (int(time.time()), " ".join(str(a) for a in reads)))


def main():
    port, path = int(sys.argv[1]), sys.argv[2]
    logging.basicConfig(level=logging.CRITICAL)
    size = 2000
    slave = ModbusSlaveContext(hr=Recording(0, list(range(size))), zero_mode=True)
    threading.Thread(target=writer, args=(path,), daemon=True).start()
    StartTcpServer(context=ModbusServerContext(slaves=slave, single=True), address=("127.0.0.1", port),
                   allow_reuse_address=True)


main()
