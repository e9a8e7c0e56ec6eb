#!/usr/bin/python3
"""NumPy peer of a region's statistics for the benchmark.

Usage: roi_numpy.py IMAGE.sif TABLES_DIR S0 L0 S1 L1 [--repeat N]

A rectangle from (S0, L0) to (S1, L1) over a version 1.6 counts image in memory with 121 bands at 400..1000 nm
(the colour points 400..700 nm are every other band): float32 reflectance against the dark and white
references and the white coefficients, pixels of column 0 and pixels over the limit 1.0 left out, the mean
spectrum summed in float64, every pixel's L*a*b* (weights of TABLES_DIR's observer and illuminant, float32 sums
from 400 nm up, real cube roots), the L*a*b* of the mean spectrum, and the spread, minimum and maximum.
Prints a JSON line: n, the first mean value, L*, a*, b*, the spread, and the seconds of the statistics alone
(the best of --repeat runs; the file is loaded before the clock starts) and of the whole run.
"""
import json
import struct
import sys
import time

import numpy as np


def read_ini(path):
    sections, cur = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith('['):
                cur = sections.setdefault(line[1:-1], {})
            elif '=' in line and cur is not None:
                k, v = line.split('=', 1)
                cur[k.strip()] = float(v)
    return sections


def weights(tables):
    obs = read_ini(tables + '/CIE1964.tv')
    ill = read_ini(tables + '/illuminantD65.lpd')['ILLUMINANT']
    w = np.zeros((31, 3), np.float32)
    for i in range(31):
        nm = str(400 + 10 * i)
        for c, s in enumerate('xyz'):
            w[i, c] = np.float32(ill.get(nm, 0.0)) * np.float32(obs[s].get(nm, 0.0))
    return w


def lab(r31, w, white):
    xyz = np.zeros(r31.shape[:-1] + (3,), np.float32)
    for i in range(31):
        xyz += w[i] * r31[..., i:i + 1]
    f = np.cbrt((xyz / white).astype(np.float64)).astype(np.float32)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], -1)


def main():
    t_start = time.perf_counter()
    args = sys.argv[1:]
    repeat = 1
    if '--repeat' in args:
        i = args.index('--repeat')
        repeat = int(args[i + 1])
        del args[i:i + 2]
    path, tables = args[0], args[1]
    s0, l0, s1, l1 = map(int, args[2:6])
    with open(path, 'rb') as f:
        data = f.read()
    lines, samples = struct.unpack_from('<HH', data, 8 + 24)
    bands = struct.unpack_from('<i', data, 8 + 140)[0]
    off = 288 + 12 * bands
    coeff = np.frombuffer(data, np.float32, bands, off)
    off += 4 * bands
    dark = np.frombuffer(data, np.uint16, samples * bands, off).reshape(samples, bands)
    off += 2 * samples * bands
    white_ref = np.frombuffer(data, np.uint16, samples * bands, off).reshape(samples, bands)
    off += 2 * samples * bands
    cube = np.frombuffer(data, np.uint16, lines * samples * bands, off).reshape(lines, samples, bands)
    w = weights(tables)
    white = w.sum(0)
    best = None
    for _ in range(repeat):
        t0 = time.perf_counter()
        xs = slice(max(s0, 1), s1 + 1)
        box = cube[l0:l1 + 1, xs].astype(np.int32)
        d = dark[xs].astype(np.int32)
        rng = white_ref[xs].astype(np.int32) - d
        sig = box - d
        r = np.where((sig > 0) & (rng > 0), sig.astype(np.float32) / np.maximum(rng, 1).astype(np.float32), 0)
        r = (r * coeff).astype(np.float32)
        keep = ~(r > 1.0).any(-1)
        px = r[keep]
        n = px.shape[0]
        mean = (px.astype(np.float64).sum(0) / n).astype(np.float32)
        labs = lab(px[:, 0:61:2], w, white)
        m = lab(mean[0:61:2], w, white)
        sq = (labs.astype(np.float64) ** 2).sum(0) / n
        std = np.sqrt(np.abs(sq - m.astype(np.float64) ** 2))
        mn, mx = labs.min(0), labs.max(0)
        dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
    print(json.dumps({'n': int(n), 'mean0': float(mean[0]), 'L': float(m[0]), 'a': float(m[1]), 'b': float(m[2]),
                      'std': std.tolist(), 'min': mn.tolist(), 'max': mx.tolist(), 'seconds': best,
                      'wholeSeconds': time.perf_counter() - t_start}))


if __name__ == '__main__':
    main()
