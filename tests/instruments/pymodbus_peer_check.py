#!/usr/bin/python3
"""orvalen-cli relay, motor and filter-wheel through the driver plug-in against an independent Modbus TCP slave (pymodbus): the
JSON the commands print, and every write request the slave received, compared value for value and byte for byte
with the register map (two-register values first register high, two's complement; coils 0xFF00 / 0x0000).

usage: pymodbus_peer_check.py ORVALEN_CLI LIBMBRW WORKDIR      exit 0 pass, 1 fail, 77 pymodbus missing
"""
import ctypes
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


# The requests as the register map defines them, encoded here independently of the driver.
def write_one(unit, register, value):
    return f"{unit} 6 {register} {value} | 06{register:04x}{value:04x}"


def write_two(unit, register, value):
    v = value & 0xFFFFFFFF
    hi, lo = v >> 16, v & 0xFFFF
    return f"{unit} 16 {register} {hi} {lo} | 10{register:04x}000204{hi:04x}{lo:04x}"


def coil(unit, channel, on):
    return f"{unit} 5 {channel} {1 if on else 0} | 05{channel:04x}{0xFF00 if on else 0:04x}"


def stop(unit):
    return [write_one(unit, 0x4101, 1), write_one(unit, 0x4105, 0)]


def move(unit, mode, steps):
    return [write_one(unit, 0x4101, mode), write_two(unit, 0x4102, steps), write_one(unit, 0x4105, 1)]


def die_with_parent():
    # Also when this script is killed (a test time-out), the slave goes with it: PR_SET_PDEATHSIG, SIGKILL.
    ctypes.CDLL(None).prctl(1, 9)


class Slave:
    """The pymodbus slave as a child process, killed on every way out."""

    def __init__(self, workdir, name, units):
        self.log = os.path.join(workdir, name + ".log")
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "pymodbus_slave.py"), self.log, units],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     preexec_fn=die_with_parent)
        line = self.proc.stdout.readline()  # blocks until the slave listens or dies
        if not line.strip().isdigit():
            self.close()
            raise RuntimeError("pymodbus slave did not start: " + self.proc.stderr.read())
        self.port = int(line)

    def writes(self):
        with open(self.log, encoding="ascii") as f:
            return f.read().splitlines()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_cli(cli, library, config, port, command, items):
    env = dict(os.environ, ORVALEN_COM6=f"tcp:127.0.0.1:{port}")
    args = [cli, command, "--port", "6", "--config", config, "--library", library] + items
    r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        failures.append(f"{' '.join(args)} exited {r.returncode}: {r.stderr}")
        return {}
    return json.loads(r.stdout)


def relays(cli, library, config, workdir):
    # Board 11 has coils 0 and 1 only (pymodbus answers channel 2 with exception 2, illegal data address); board
    # 12 is not served at all (pymodbus' TCP framer drops requests to unknown units: no answer).
    with Slave(workdir, "relay", "1,2,3,10,11:2") as slave:
        out = run_cli(cli, library, config, slave.port, "relay",
                      ["0", "on", "3", "on", "0", "off", "5", "on", "6", "on", "9", "on"])
        writes = slave.writes()
    check("relay boards", out.get("boards"),
          [{"address": 10, "connected": True}, {"address": 11, "connected": True},
           {"address": 12, "connected": True}])
    check("relay ops", out.get("ops"),
          [{"op": "on", "relay": 0, "result": 1}, {"op": "on", "relay": 3, "result": 1},
           {"op": "off", "relay": 0, "result": 1}, {"op": "on", "relay": 5, "result": 1},
           {"op": "on", "relay": 6, "result": -4002}, {"op": "on", "relay": 9, "result": -1000}])
    check("relay state", out.get("state"), [False, False, False, True, False, True] + [False] * 6)
    # Start-up switches all twelve relays off; the refused and unanswered ones leave no write in the log.
    want = [coil(10, ch, False) for ch in range(4)] + [coil(11, ch, False) for ch in range(2)]
    want += [coil(10, 0, True), coil(10, 3, True), coil(10, 0, False), coil(11, 1, True)]
    check("relay writes", writes, want)


def motors(cli, library, config, workdir):
    with Slave(workdir, "motor", "1,2,3,10,11,12") as slave:
        out = run_cli(cli, library, config, slave.port, "motor",
                      ["y", "set-counter", "-100", "y", "position", "x", "set-counter", "0x7ffffffe", "x",
                       "position", "y", "output", "1", "3", "y", "lamp", "on", "y", "output", "1", "16", "y",
                       "lamp", "off", "y", "speed", "10", "y", "speed", "100", "y", "speed", "1e9", "x", "move-by", "-16", "y",
                       "move-to", "1.5", "x", "move-to", "1000", "y", "moving", "y", "homing-active"])
        writes = slave.writes()
    check("motor connect", out.get("connect"), {"result": 0, "status": "Motor connected.", "trigger": 200})
    check("motor x", out.get("x", {}).get("address"), 3)
    check("motor y", out.get("y", {}).get("address"), 1)
    got = [(o.get("op"), o.get("axis"), o.get("result"), o.get("mm"), o.get("value")) for o in out.get("ops", [])]
    check("motor ops", got, [
        ("set-counter", "y", 2, None, None),
        ("position", "y", 2, -100 * 0.0001953125, None),
        ("set-counter", "x", 2, None, None),
        ("position", "x", 2, out.get("ops", [{}] * 4)[3].get("mm"), None),
        ("output", "y", 1, None, None),
        ("lamp", "y", 1, None, None),
        ("output", "y", -1, None, None),
        ("lamp", "y", 1, None, None),
        ("speed", "y", 2, None, None),
        ("speed", "y", 2, None, None),
        ("speed", "y", -1, None, None),
        ("move-by", "x", 1, None, None),
        ("move-to", "y", 1, None, None),
        ("move-to", "x", 1, None, None),
        ("moving", "y", 1, None, False),
        ("homing-active", "y", 1, None, False),
    ])
    # 0x7ffffffe steps read back as a large positive float32 position, not as a negative or a status.
    x_mm = out.get("ops", [{}] * 4)[3].get("mm")
    if not isinstance(x_mm, (int, float)) or abs(x_mm - 0x7FFFFFFE * 0.0001953125) > 64:
        failures.append(f"x position of 0x7ffffffe steps: {x_mm!r}")
    # Connection: normal speed 15 mm/s = 76800 steps/s on X (3) and Y (1), the Y trigger interval (200 with the
    # default configuration, as the JSON says), both axes stopped. At exit both are stopped again.
    want = [write_two(3, 0x1017, 76800), write_two(1, 0x1017, 76800), write_one(1, 0x1147, 200)]
    want += stop(3) + stop(1)
    want += [write_two(1, 0x1000, -100), write_two(3, 0x1000, 0x7FFFFFFE),
             write_one(1, 0x1101, 0x0008), write_one(1, 0x1101, 0x0009),  # output 3, then the lamp (output 0)
             write_one(1, 0x1101, 0x0008),  # bit 16 is refused without a write; lamp off keeps output 3
             write_two(1, 0x1017, 51200),  # 10 mm/s
             write_two(1, 0x1017, 100000)]  # 100 mm/s is above the limit read from 0x1015: the limit;
    # 1e9 mm/s has no 32-bit step count and is refused without a write
    want += move(3, 5, -16) + move(1, 4, 7680) + move(3, 4, 3440000)  # 1000 mm clamps to 671.875 mm
    want += stop(3) + stop(1)
    check("motor writes", writes, want)


def filter_wheel(cli, library, config, workdir):
    # The slave's counter stays 0, so the reference run "ends" at once and the start-up reads step 0.
    with Slave(workdir, "wheel", "1,2,3,10,11,12") as slave:
        out = run_cli(cli, library, config, slave.port, "filter-wheel", ["go", "3", "next"])
        writes = slave.writes()
    # 14 filters on 25600 steps: 1828 steps per filter; 23 degrees offset = 1636 steps. Step 0 is
    # (25600 - 1636) * 0.0140625 = 336.99375 degrees, Round(336.99375 / 25.70625) = 13, filter 14.
    check("wheel", {k: out.get(k) for k in ("connected", "address", "stepsPerPosition", "homeOffsetSteps")},
          {"connected": True, "address": 2, "stepsPerPosition": 1828, "homeOffsetSteps": 1636})
    check("wheel startup", out.get("startup"), {"result": 0, "angle": 336.99374, "position": 14})
    check("wheel ops", [(o.get("op"), o.get("result")) for o in out.get("ops", [])], [("go", 1), ("next", 1)])
    want = [write_two(2, 0x1017, 1024),  # 0.04 turns/s
            write_two(2, 0x0000, 1)]  # reference run
    want += move(2, 5, 1636)  # counter at 0 after the reference run: the offset move to filter 1
    want += move(2, 5, 3 * 1828)  # 14 -> 3: three forward, eleven back
    want += move(2, 5, 1828)  # next from 14: filter 1
    want += stop(2)
    check("wheel writes", writes, want)


def main():
    cli, library, workdir = sys.argv[1:4]
    try:
        import pymodbus  # noqa: F401
    except ImportError:
        print("pymodbus is not installed (scripts/setup.sh installs python3-pymodbus)")
        return 77
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    config = os.path.join(workdir, "Orvix.ini")
    with open(config, "w", encoding="ascii") as f:
        f.write("[info]\nSign=Orvalen IniFile\n[system]\ntype=merrow\n[motors]\n")
    relays(cli, library, config, workdir)
    motors(cli, library, config, workdir)
    filter_wheel(cli, library, config, workdir)
    for f in failures:
        print("FAIL", f)
    print("pymodbus", __import__("pymodbus").__version__, "-", "failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
