#!/usr/bin/python3
"""The short-wave correction against a second implementation written with NumPy: the reflectance in single
precision, the same Gaussian smoother, the fit by NumPy's least squares (SVD) instead of the normal equations,
the polynomial evaluated in double, counts rounded halves to even and clamped. Every count of every pixel of
synthetic scans of 61 and 121 bands must agree, for several settings.

usage: shortwave_peer_check.py ORVALEN_CLI WORK_DIR   (exit 77 when NumPy is not installed)
"""
import os
import shutil
import struct
import subprocess
import sys

try:
    import numpy as np
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

cli, work = sys.argv[1:3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)


def read(path):
    b = open(path, "rb").read()
    h = b[8:288]
    lines, samples = struct.unpack_from("<HH", h, 24)
    n, = struct.unpack_from("<i", h, 140)
    o = 288
    wl = np.array([struct.unpack_from("<f", b, o + 12 * i + 4)[0] for i in range(n)], dtype=np.float32)
    o += 12 * n
    co = np.frombuffer(b, dtype="<f4", count=n, offset=o)
    o += 4 * n
    dark = np.frombuffer(b, dtype="<u2", count=samples * n, offset=o).reshape(samples, n).astype(np.int64)
    o += 2 * samples * n
    white = np.frombuffer(b, dtype="<u2", count=samples * n, offset=o).reshape(samples, n).astype(np.int64)
    o += 2 * samples * n
    cube = np.frombuffer(b, dtype="<u2", count=lines * samples * n, offset=o).reshape(lines, samples, n)
    return wl, co, dark, white, cube.astype(np.int64)


def correct(path, first=450.0, degree=2, smooth=True, full=False):
    wl, co, dark, white, cube = read(path)
    n = len(wl)
    first = np.float32(first)
    k = int(np.argmax(wl > first - np.float32(1)))
    m = degree + 2
    step = float(np.round(float(np.float32(wl[1] - wl[0]))))
    j = np.arange(31)
    w = np.where(j == 15, 1.0, np.exp(-((j - 15.0) ** 2) / 18.0)).astype(np.float32)
    total = np.float32(0)
    for v in w:
        total = np.float32(total + v)
    w = (w / total).astype(np.float32)
    out = cube.copy()
    lines, samples, _ = cube.shape
    design = np.vander(np.arange(m, dtype=float), degree + 1, increasing=True)
    tb = (wl[:k].astype(float) - float(first)) / step
    for l in range(lines):
        for s in range(samples):
            raw, d, wt = cube[l, s], dark[s], white[s]
            signal, span = raw - d, wt - d
            with np.errstate(all="ignore"):
                r = (signal.astype(np.float32) / span.astype(np.float32) * co).astype(np.float32)
            r = np.where((signal > 0) & (span > 0), r, np.float32(0))
            series = r[k:]
            if smooth:
                idx = np.clip(np.arange(len(series))[:, None] + j[None, :] - 15, 0, len(series) - 1)
                g = (w.astype(float)[None, :] * series.astype(float)[idx]).sum(axis=1).astype(np.float32)
                y = g[:m].astype(float)
            else:
                y = series[:m].astype(float)
            c = np.linalg.lstsq(design, y, rcond=None)[0]
            ext = np.polynomial.polynomial.polyval(tb, c)
            ext = np.where(ext >= 0, ext, 0.0)

            def back(values, bands):
                with np.errstate(all="ignore"):
                    v = values * (wt[bands] - d[bands]).astype(float) / co[bands].astype(float) + d[bands]
                ok = np.isfinite(v)
                return np.where(ok, np.rint(np.clip(np.where(ok, v, 0), 0, 65535)), raw[bands]).astype(np.int64)

            out[l, s, :k] = back(ext, np.arange(k))
            if smooth and full:
                out[l, s, k:] = back(g.astype(float), np.arange(k, n))
    return out


failures = []
settings = [([], {}), (["--degree", "5", "--full"], dict(degree=5, full=True)),
            (["--degree", "4", "--no-smooth", "--first", "430"], dict(degree=4, smooth=False, first=430)),
            (["--degree", "3", "--full", "--first", "420"], dict(degree=3, full=True, first=420)),
            (["--degree", "1", "--first", "410"], dict(degree=1, first=410))]
for bands, seed in [(61, 3), (121, 9)]:
    scan = os.path.join(work, f"scan{bands}.sif")
    subprocess.run([cli, "make-sample", scan, "--bands", str(bands), "--first", "400", "--step", "5", "--lines", "12",
                    "--samples", "15", "--seed", str(seed)], check=True, capture_output=True)
    for args, kw in settings:
        target = os.path.join(work, "out.sif")
        subprocess.run([cli, "short-wave-correct", scan, target] + args, check=True, capture_output=True)
        mine = read(target)[4]
        ref = correct(scan, **kw)
        differing = int((mine != ref).sum())
        print(bands, args, "counts differing:", differing)
        if differing:
            failures.append((bands, args))
if failures:
    print("FAILED:", failures)
    sys.exit(1)
