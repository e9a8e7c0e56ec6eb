#!/usr/bin/python3
"""An independent Modbus TCP slave built on pymodbus, for checking what the driver plug-in puts on the wire.

Units 1-3 (drives) and 10-12 (relay boards) each hold 65536 holding registers and coils, zero-based. Every unit
answers the identity register 0x40A2 with 1 and the speed limit 0x1015 with 100000 steps/s. Every write request is
appended to LOG as one line:  unit function address value... | request PDU in hex

usage: pymodbus_slave.py LOG [UNITS]
  UNITS: comma-separated unit ids to serve (default 1,2,3,10,11,12), each optionally UNIT:N for a unit with coils
  0..N-1 only (pymodbus answers other coils with exception 2). Requests to other units get no answer.
  Prints the listening port once it accepts connections.
"""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer

WRITE_FUNCTIONS = (5, 6, 15, 16)
last_pdu = {"hex": ""}


class LoggingUnit(ModbusSlaveContext):
    def __init__(self, unit, log, coils=0x10000):
        hr = [0] * 0x10000
        hr[0x40A2:0x40A4] = [0, 1]
        hr[0x1015:0x1017] = [100000 >> 16, 100000 & 0xFFFF]
        super().__init__(di=ModbusSequentialDataBlock(0, [0] * 0x10000),
                         co=ModbusSequentialDataBlock(0, [0] * coils),
                         hr=ModbusSequentialDataBlock(0, hr),
                         ir=ModbusSequentialDataBlock(0, [0] * 0x10000), zero_mode=True)
        self.unit = unit
        self.log = log

    def setValues(self, fc_as_hex, address, values):
        if fc_as_hex in WRITE_FUNCTIONS:
            shown = " ".join(str(int(v)) for v in values)
            self.log.write(f"{self.unit} {fc_as_hex} {address} {shown} | {last_pdu['hex']}\n")
            self.log.flush()
        super().setValues(fc_as_hex, address, values)


async def main():
    log = open(sys.argv[1], "w", encoding="ascii")
    wanted = sys.argv[2] if len(sys.argv) > 2 else "1,2,3,10,11,12"
    units = {}
    for item in wanted.split(","):
        unit, _, coils = item.partition(":")
        units[int(unit)] = LoggingUnit(int(unit), log, int(coils or 0x10000))
    context = ModbusServerContext(slaves=units, single=False)
    server = ModbusTcpServer(context, address=("127.0.0.1", 0))
    decode = server.decoder.decode

    def remember(message):
        last_pdu["hex"] = bytes(message).hex()
        return decode(message)

    server.decoder.decode = remember
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print(server.server.sockets[0].getsockname()[1], flush=True)
    await task


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
