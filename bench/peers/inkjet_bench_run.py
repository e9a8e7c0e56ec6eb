#!/usr/bin/env python3
"""Runs and times the converters of run_inkjet_bench.sh and prints the comparison. On a shared machine one run
swings by tens of percent, so tificc and the fast modes run INKJET_BENCH_REPEAT times (default 5) interleaved and
the run of median wall time is shown; the slow table walks run once.
usage: inkjet_bench_run.py FOLDER ORVALEN_CLI"""
import json
import os
import resource
import subprocess
import sys
import time

import numpy as np
import tifffile

folder, cli = sys.argv[1], sys.argv[2]
os.chdir(folder)
MP = 3000 * 2000 / 1e6
REPEAT = int(os.environ.get("INKJET_BENCH_REPEAT", "5"))


def run(args):
    """Wall and CPU (user + system of the child) seconds, and the standard output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    p = subprocess.run(args, check=True, capture_output=True, text=True)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, p.stdout


def lab(path):
    a = tifffile.imread(path)
    return np.stack([a[..., 0].astype(np.float64) * 100 / 255, a[..., 1].view(np.int8).astype(np.float64),
                     a[..., 2].view(np.int8).astype(np.float64)], axis=-1)


def line(name, wall, cpu, extra=""):
    print(f"  {name:40s} wall {wall:7.3f} s {MP / wall:7.2f} MP/s   cpu {cpu:7.3f} s {MP / cpu:7.2f} MP/s  {extra}")


def median_of(runs):
    """The run of median wall time (its CPU time with it) among interleaved repetitions."""
    runs = sorted(runs, key=lambda r: r[0])
    return runs[len(runs) // 2]


print(f"3000 x 2000 8-bit L*a*b* TIFF (Deflate, one line per strip), 1,600-entry table; tificc and the fast "
      f"modes {REPEAT} times interleaved (the run of median wall time shown), the table walks once")
print(f"machine: {os.cpu_count()} processors, load average {os.getloadavg()[0]:.1f} at start")
for img in ("photo", "random"):
    print(f"[{img}]")
    opts = ["--table", "table.clm"]
    fast = {
        "lc": ["tificc", "-i*Lab", "-t1", "-oprinter.icc", f"{img}.tif", f"{img}_lcms.tif"],
        "ours": [cli, "lab-tif-to-cmyk", f"{img}.tif", f"{img}_ours.tif", *opts],
        "ours1": [cli, "lab-tif-to-cmyk", f"{img}.tif", f"{img}_ours1.tif", *opts, "--workers", "1"],
        "interp": [cli, "lab-tif-to-cmyk", f"{img}.tif", f"{img}_interp.tif", *opts, "--interpolation",
                   "--reproducibility"],
    }
    runs = {k: [] for k in fast}
    for _ in range(REPEAT):
        for k, args in fast.items():
            runs[k].append(run(args))
    lc, ours, ours1, interp = (median_of(runs[k]) for k in ("lc", "ours", "ours1", "interp"))
    workers = json.loads(ours[2])["workers"]
    walk = run([cli, "lab-tif-to-cmyk", f"{img}.tif", f"{img}_walk.tif", *opts, "--brute-force"])
    iwalk = run([cli, "lab-tif-to-cmyk", f"{img}.tif", f"{img}_iwalk.tif", *opts, "--interpolation",
                 "--reproducibility", "--brute-force"])
    same = np.array_equal(tifffile.imread(f"{img}_ours.tif"), tifffile.imread(f"{img}_walk.tif")) and \
        np.array_equal(tifffile.imread(f"{img}_ours.tif"), tifffile.imread(f"{img}_ours1.tif"))
    same_i = np.array_equal(tifffile.imread(f"{img}_interp.tif"), tifffile.imread(f"{img}_iwalk.tif"))
    line("tificc -t1 (LittleCMS, colprof profile)", lc[0], lc[1],
         "cpu of the runs: " + " ".join(f"{r[1]:.2f}" for r in runs["lc"]))
    line(f"orvalen nearest, {workers} workers", ours[0], ours[1],
         f"tificc/ours wall {lc[0] / ours[0]:.2f}, cpu {lc[1] / ours[1]:.2f}; cpu of the runs: " +
         " ".join(f"{r[1]:.2f}" for r in runs["ours"]))
    line("orvalen nearest, 1 worker", ours1[0], ours1[1], f"tificc/ours wall {lc[0] / ours1[0]:.2f}")
    line("orvalen nearest, table walk", walk[0], walk[1],
         f"gain over the walk (cpu) {walk[1] / ours[1]:.1f}x; bytes equal to the walk: {same}")
    line("orvalen interpolation + reproducibility", interp[0], interp[1],
         f"tificc/ours wall {lc[0] / interp[0]:.2f}, cpu {lc[1] / interp[1]:.2f}")
    line("  the same, table walk", iwalk[0], iwalk[1],
         f"gain (cpu) {iwalk[1] / interp[1]:.1f}x; bytes equal: {same_i}")
    print("  " + json.loads(interp[2])["message"])
    subprocess.run(["tificc", "-iprinter.icc", "-t1", "-o*Lab", f"{img}_ours.tif", f"{img}_ours_lab.tif"],
                   check=True, capture_output=True)
    subprocess.run(["tificc", "-iprinter.icc", "-t1", "-o*Lab", f"{img}_lcms.tif", f"{img}_lcms_lab.tif"],
                   check=True, capture_output=True)
    d = np.sqrt(((lab(f"{img}_ours_lab.tif") - lab(f"{img}_lcms_lab.tif")) ** 2).sum(-1))
    print(f"  dE76 ours vs tificc, both read back through the profile: mean {d.mean():.2f}, median "
          f"{np.median(d):.2f}, 95th percentile {np.percentile(d, 95):.2f}, max {d.max():.2f}")
