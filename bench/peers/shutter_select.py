#!/usr/bin/env python3
"""Peer for the shutter synchroniser benchmark: the same set-parameters request as bench_shutter, written to
the simulator's pty and answered through a minimal select() loop. Prints round trips per second and the
process's CPU time per round trip in microseconds.

    shutter_select.py DEVICE [SECONDS]
"""
import os
import select
import sys
import termios
import time
import tty


def frame(address, command, data):
    f = bytes([0x02, address, command, len(data)]) + bytes(data)
    x = 0
    for b in f:
        x ^= b
    return f + bytes([x, 0x03])


def main():
    device = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(fd)
    termios.tcflush(fd, termios.TCIOFLUSH)
    request = frame(1, 0x99, [1, 0, 0, 0, 5, 0, 6, 0, 0])
    count = 0
    start = time.perf_counter()
    cpu0 = time.process_time()
    while time.perf_counter() - start < seconds:
        os.write(fd, request)
        buf = b""
        while True:
            r, _, _ = select.select([fd], [], [], 1.0)
            if not r:
                raise SystemExit("no answer")
            buf += os.read(fd, 512)
            i = buf.find(b"\x02")
            if i >= 0 and len(buf) - i >= 7 and len(buf) - i >= buf[i + 4] + 7:
                break
        count += 1
    elapsed = time.perf_counter() - start
    cpu = time.process_time() - cpu0
    print(f"{count / elapsed:.1f} {cpu / count * 1e6:.2f}")


if __name__ == "__main__":
    main()
