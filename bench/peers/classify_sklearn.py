#!/usr/bin/python3
"""scikit-learn peer of Apply Model for the benchmark.

Usage: classify_sklearn.py IMAGE.sif NAME:X0,Y0,X1,Y1 [NAME:X0,Y0,X1,Y1 ...] [--runs N]

A version 1.6 counts image in memory. Timed (the median of --runs runs): every pixel's float32 reflectance from
the counts, dark and white references and white coefficients (NumPy, all pixels at once), a vectorised Akima
spline (scipy.interpolate.Akima1DInterpolator over all pixels) from the band wavelengths onto 1000..1600 nm in
5 nm steps, and scikit-learn's LinearDiscriminantAnalysis predict_proba with the winning class and probability,
in blocks of whole lines of about CHUNK_PIXELS pixels.
The LDA is fitted beforehand, outside the clock, on the inclusive rectangles given (the reference flakes; names
may repeat), resampled the same way. Prints a JSON line: pixels, wall and CPU seconds, pixels per second and the class counts.
"""
import json
import struct
import sys
import time

import numpy as np
from scipy.interpolate import Akima1DInterpolator
from sklearn.discriminant_analysis import LinearDiscriminantAnalysis

AXIS = np.arange(121, dtype=np.float64) * 5.0 + 1000.0
# Pixels per block: the whole image at once needs gigabytes for the spline coefficients (and then mostly measures
# swapping); blocks of whole lines keep the arrays in a few tens of megabytes.
CHUNK_PIXELS = 16384


def load(path):
    with open(path, 'rb') as f:
        data = f.read()
    lines, samples = struct.unpack_from('<HH', data, 8 + 24)
    bands = struct.unpack_from('<i', data, 8 + 140)[0]
    table = np.frombuffer(data, np.uint8, 12 * bands, 288).reshape(bands, 12)
    wl = table[:, 4:8].copy().view(np.float32).ravel().astype(np.float64)
    off = 288 + 12 * bands
    coeff = np.frombuffer(data, np.float32, bands, off)
    off += 4 * bands
    dark = np.frombuffer(data, np.uint16, samples * bands, off).reshape(samples, bands)
    off += 2 * samples * bands
    white = np.frombuffer(data, np.uint16, samples * bands, off).reshape(samples, bands)
    off += 2 * samples * bands
    cube = np.frombuffer(data, np.uint16, lines * samples * bands, off).reshape(lines, samples, bands)
    return wl, coeff, dark, white, cube


def reflectance(cube, dark, white, coeff):
    d = dark.astype(np.float32)
    sig = cube.astype(np.float32) - d
    rng = white.astype(np.float32) - d
    with np.errstate(divide='ignore', invalid='ignore'):
        r = np.where((sig > 0) & (rng > 0), sig / rng, np.float32(0)) * coeff
    return r.astype(np.float32)


def resample(wl, refl):
    flat = refl.reshape(-1, refl.shape[-1])
    return Akima1DInterpolator(wl, flat.T.astype(np.float64), axis=0)(AXIS).T


def main():
    args = sys.argv[1:]
    runs = 3
    if '--runs' in args:
        i = args.index('--runs')
        runs = max(1, int(args[i + 1]))
        del args[i:i + 2]
    path, rects = args[0], args[1:]
    wl, coeff, dark, white, cube = load(path)

    names, x, y = [], [], []
    for r in rects:
        name, box = r.split(':')
        x0, y0, x1, y1 = map(int, box.split(','))
        if name not in names:
            names.append(name)
        block = reflectance(cube[y0:y1 + 1, x0:x1 + 1], dark[x0:x1 + 1], white[x0:x1 + 1], coeff)
        x.append(resample(wl, block))
        y += [names.index(name)] * (block.shape[0] * block.shape[1])
    lda = LinearDiscriminantAnalysis().fit(np.concatenate(x), np.array(y))

    times, cpu = [], []
    counts = None
    lines = cube.shape[0]
    step = max(1, CHUNK_PIXELS // cube.shape[1])
    for _ in range(runs):
        c0 = time.process_time()
        t0 = time.perf_counter()
        best_all, value_all = [], []
        for l0 in range(0, lines, step):
            refl = reflectance(cube[l0:l0 + step], dark, white, coeff)
            prob = lda.predict_proba(resample(wl, refl))
            best = prob.argmax(axis=1)
            best_all.append(best)
            value_all.append(prob[np.arange(prob.shape[0]), best])
        best = np.concatenate(best_all)
        value = np.concatenate(value_all)
        times.append(time.perf_counter() - t0)
        cpu.append(time.process_time() - c0)
        counts = np.bincount(best, minlength=len(names)).tolist()
    times.sort()
    cpu.sort()
    pixels = cube.shape[0] * cube.shape[1]
    seconds = times[len(times) // 2]
    print(json.dumps({'measure': 'apply_sklearn', 'pixels': pixels, 'runs': runs, 'seconds': seconds, 'cpu': cpu[len(cpu) // 2],
                      'pixelsPerSecond': pixels / seconds, 'classes': names, 'counts': counts,
                      'meanValue': float(value.mean())}))


if __name__ == '__main__':
    main()
