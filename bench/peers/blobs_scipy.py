#!/usr/bin/python3
"""SciPy peer of the blob analysis for the benchmark.

Usage: blobs_scipy.py [--runs N]

The noisy 1000 x 1000 class picture of bench_plastic (splitmix64 of the pixel index: half the pixels masked, the
rest of class 0..3), labelled with scipy.ndimage.label (8-connected, a full connected-component search), each
component's majority class by one bincount over label * 4 + class (argmax: ties to the lower class), and every
labelled pixel repainted. Prints a JSON line with the median wall and CPU seconds of label + majority + repaint.
"""
import json
import sys
import time

import numpy as np
from scipy import ndimage


def splitmix64(x):
    with np.errstate(over='ignore'):
        x = x + np.uint64(0x9E3779B97F4A7C15)
        x = (x ^ (x >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        x = (x ^ (x >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        return x ^ (x >> np.uint64(31))


def picture(w, h):
    hsh = splitmix64(np.arange(w * h, dtype=np.uint64))
    masked = (hsh & np.uint64(0xFF)) < np.uint64(128)
    cls = ((hsh >> np.uint64(8)) & np.uint64(3)).astype(np.int32)
    cls[masked] = -2
    return cls.reshape(h, w)


def blobs(cls):
    labels, n = ndimage.label(cls != -2, structure=np.ones((3, 3), dtype=bool))
    votes = np.bincount((labels * 4 + np.maximum(cls, 0)).ravel(), minlength=(n + 1) * 4).reshape(n + 1, 4)
    majority = votes.argmax(axis=1).astype(np.int32)
    out = np.where(labels != 0, majority[labels], cls)
    return out, n


def main():
    runs = 9
    if '--runs' in sys.argv:
        runs = max(1, int(sys.argv[sys.argv.index('--runs') + 1]))
    cls = picture(1000, 1000)
    times, cpu = [], []
    n = 0
    for _ in range(runs):
        c0 = time.process_time()
        t0 = time.perf_counter()
        out, n = blobs(cls)
        times.append(time.perf_counter() - t0)
        cpu.append(time.process_time() - c0)
    times.sort()
    cpu.sort()
    print(json.dumps({"measure": "blobs_scipy", "runs": runs, "seconds": times[len(times) // 2],
                      "cpu": cpu[len(cpu) // 2], "blobs": int(n)}))


if __name__ == '__main__':
    main()
