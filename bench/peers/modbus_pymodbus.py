#!/usr/bin/python3
"""ReadPosition round trips (function 3, register 0x1000, two registers, unit 1) with pymodbus' synchronous
TCP client against the same simulator: prints round trips per second.

usage: modbus_pymodbus.py HOST PORT SECONDS
"""
import sys
import time

from pymodbus.client import ModbusTcpClient


def main():
    host, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    client = ModbusTcpClient(host, port=port, timeout=1)
    if not client.connect():
        print("no connection", file=sys.stderr)
        return 1
    n = failures = 0
    start = time.perf_counter()
    end = start + seconds
    while time.perf_counter() < end:
        r = client.read_holding_registers(0x1000, 2, slave=1)
        if r.isError():
            failures += 1
        else:
            _ = (r.registers[0] << 16) | r.registers[1]
        n += 1
    elapsed = time.perf_counter() - start
    client.close()
    print(f"pymodbus round_trips={n} seconds={elapsed:.3f} per_second={n / elapsed:.0f} failures={failures}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
