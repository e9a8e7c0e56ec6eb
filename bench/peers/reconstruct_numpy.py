#!/usr/bin/python3
"""NumPy peer of the RGB reconstruction (mode L*a*b*) for the benchmark.

Usage: reconstruct_numpy.py IMAGE.sif TABLES_DIR OUT.rgb [--repeat N]

Reads a version 1.6 counts image (121 bands at 400..1000 nm, in memory or file-backed alike), the observer,
illuminant and display files of TABLES_DIR, and writes the RGB buffer the workstation would show: rows of
paddedSamples pixels (samples rounded up to a multiple of 4), each blue, green, red, padding black. Prints a
JSON line with the seconds the reconstruction took (the best of --repeat runs; the file is loaded before the
clock starts) and the seconds loading the file took.

The arithmetic is the workstation's, operation for operation: float32 reflectance, float32 weighted sums
accumulated from 400 nm up, the display transform in float64 with the same power function, so the output can
be compared byte for byte. On processors with AVX-512 NumPy would compute power() with its own vector library,
whose last bit differs from the C library's now and then; those dispatch targets are switched off so that both
sides use the C library (this costs NumPy nothing measurable: power() runs three times per pixel either way).
"""
import os
import sys


def _cpu_flags():
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('flags'):
                    return set(line.split(':', 1)[1].split())
    except OSError:
        pass
    return set()


if 'avx512f' in _cpu_flags() and 'NPY_DISABLE_CPU_FEATURES' not in os.environ:
    os.environ['NPY_DISABLE_CPU_FEATURES'] = 'AVX512F AVX512CD AVX512_SKX AVX512_CLX AVX512_CNL AVX512_ICL'

import json  # noqa: E402
import struct  # noqa: E402
import time  # noqa: E402

import numpy as np  # noqa: E402

f32 = np.float32
f64 = np.float64
POINTS = 31
LINES_PER_CHUNK = 50


def read_ini(path):
    sections, current = {}, None
    with open(path, encoding='latin-1') as f:
        for raw in f:
            line = raw.strip()
            if line.startswith('[') and ']' in line:
                current = sections.setdefault(line[1:line.index(']')].strip().lower(), {})
            elif current is not None and '=' in line and not line.startswith(';'):
                key, value = line.split('=', 1)
                current.setdefault(key.strip().lower(), value.strip())
    return sections


def value(sections, section, key):
    return f32(float(sections.get(section, {}).get(key.lower(), '0')))


def tables(folder):
    obs = read_ini(os.path.join(folder, 'CIE1964.tv'))
    ill = read_ini(os.path.join(folder, 'illuminantD65.lpd'))
    weights = np.zeros((POINTS, 3), dtype=f32)
    for i in range(POINTS):
        nm = str(400 + 10 * i)
        s = value(ill, 'illuminant', nm)
        for c, name in enumerate('xyz'):
            weights[i, c] = f32(s * value(obs, name, nm))
    white = [f32(0), f32(0), f32(0)]
    for i in range(POINTS):
        for c in range(3):
            white[c] = f32(white[c] + weights[i, c])
    return weights, white


def det3(m):
    return f32(f32(m[0][0] * f32(f32(m[1][1] * m[2][2]) - f32(m[1][2] * m[2][1])))
               - f32(m[0][1] * f32(f32(m[1][0] * m[2][2]) - f32(m[1][2] * m[2][0])))) \
        + f32(m[0][2] * f32(f32(m[1][0] * m[2][1]) - f32(m[1][1] * m[2][0])))


def display_model(folder, white):
    g = read_ini(os.path.join(folder, 'GammaCorrection'))
    chroma = [value(g, 'chroma', k) for k in ('XR', 'YR', 'XG', 'YG', 'XB', 'YB', 'XBi', 'YBi')]
    curves = [value(g, 'gamma', k) for k in ('GmR', 'GaR', 'OfR', 'GmG', 'GaG', 'OfG', 'GmB', 'GaB', 'OfB')]
    inv_gamma = [f32(f32(1) / curves[3 * c]) for c in range(3)]
    gain = [curves[3 * c + 1] for c in range(3)]
    offset = [curves[3 * c + 2] for c in range(3)]
    one = f32(1)
    p = [[f32(0)] * 3 for _ in range(3)]
    for c in range(3):
        x, y = chroma[2 * c], chroma[2 * c + 1]
        p[0][c], p[1][c], p[2][c] = x, y, f32(f32(one - x) - y)
    w = [chroma[6], chroma[7], f32(f32(one - chroma[6]) - chroma[7])]
    d = det3(p)
    s = []
    for c in range(3):
        pc = [row[:] for row in p]
        for r in range(3):
            pc[r][c] = w[r]
        s.append(f32(det3(pc) / d))
    m = [[f32(p[r][c] * s[c]) for c in range(3)] for r in range(3)]
    sub = lambda a, b: f32(a - b)  # noqa: E731
    mul = lambda a, b: f32(a * b)  # noqa: E731
    a = [[sub(mul(m[1][1], m[2][2]), mul(m[1][2], m[2][1])), sub(mul(m[0][2], m[2][1]), mul(m[0][1], m[2][2])),
          sub(mul(m[0][1], m[1][2]), mul(m[0][2], m[1][1]))],
         [sub(mul(m[1][2], m[2][0]), mul(m[1][0], m[2][2])), sub(mul(m[0][0], m[2][2]), mul(m[0][2], m[2][0])),
          sub(mul(m[0][2], m[1][0]), mul(m[0][0], m[1][2]))],
         [sub(mul(m[1][0], m[2][1]), mul(m[1][1], m[2][0])), sub(mul(m[0][1], m[2][0]), mul(m[0][0], m[2][1])),
          sub(mul(m[0][0], m[1][1]), mul(m[0][1], m[1][0]))]]
    sums = [f64(row[0]) * f64(white[0]) + f64(row[1]) * f64(white[1]) + f64(row[2]) * f64(white[2]) for row in a]
    largest = max(sums)
    scale = f32(f64(1.0) / largest)
    if f64(scale) * largest < 1.0:  # the white point reaches full intensity
        scale = np.nextafter(scale, f32(np.inf))
    return a, scale, inv_gamma, gain, offset


def read_sif(path):
    with open(path, 'rb') as f:
        head = f.read(8 + 280)
        if head[:8] != b'QX1.6.MD':
            sys.exit('not a version 1.6 spectral image: ' + path)
        lines, samples = struct.unpack_from('<HH', head, 8 + 24)
        bands, data_type = struct.unpack_from('<ii', head, 8 + 140)
        if data_type != 0:
            sys.exit('not a counts image: ' + path)
        table = np.frombuffer(f.read(12 * bands), dtype=np.uint8).reshape(bands, 12)
        wavelengths = table[:, 4:8].copy().view('<f4').reshape(bands)
        coeff = np.frombuffer(f.read(4 * bands), dtype='<f4')
        dark = np.frombuffer(f.read(2 * samples * bands), dtype='<u2').reshape(samples, bands)
        white = np.frombuffer(f.read(2 * samples * bands), dtype='<u2').reshape(samples, bands)
        cube = np.fromfile(f, dtype='<u2', count=lines * samples * bands).reshape(lines, samples, bands)
    return wavelengths, coeff, dark, white, cube


def reconstruct(cube, dark, white, coeff, weights, model, out):
    matrix, scale, inv_gamma, gain, offset = model
    lines, samples, _ = cube.shape
    # 121 bands at 400..1000 nm: the colour points are bands 0, 2, ..., 60.
    d = dark[:, 0:61:2].astype(np.int32)
    rng = white[:, 0:61:2].astype(np.int32) - d
    rng_f = rng.astype(f32)
    k = coeff[0:61:2].astype(f32)
    with np.errstate(divide='ignore', invalid='ignore'):
        for l0 in range(0, lines, LINES_PER_CHUNK):
            raw = cube[l0:l0 + LINES_PER_CHUNK, :, 0:61:2].astype(np.int32)
            signal = raw - d
            r = np.where((signal > 0) & (rng > 0), (signal.astype(f32) / rng_f) * k, f32(0))
            X = np.zeros(r.shape[:2], dtype=f32)
            Y = np.zeros(r.shape[:2], dtype=f32)
            Z = np.zeros(r.shape[:2], dtype=f32)
            for i in range(POINTS):
                ri = r[:, :, i]
                X = X + weights[i, 0] * ri
                Y = Y + weights[i, 1] * ri
                Z = Z + weights[i, 2] * ri
            black = (X == 0) | (Y == 0) | (Z == 0)
            X64, Y64, Z64 = X.astype(f64), Y.astype(f64), Z.astype(f64)
            for c in range(3):
                row = matrix[c]
                v = f64(scale) * (f64(row[0]) * X64 + f64(row[1]) * Y64 + f64(row[2]) * Z64)
                v = np.where(v >= 0, v, 0.0)
                v = np.minimum(v, 1.0)
                level = (np.power(v, f64(inv_gamma[c])) - f64(offset[c])) * 255.0 / f64(gain[c])
                byte = np.where(level >= 255.0, 255.0, np.where(level > 0.0, np.trunc(level), 0.0)).astype(np.uint8)
                byte[black] = 0
                out[l0:l0 + LINES_PER_CHUNK, :samples, 2 - c] = byte


def main():
    args = sys.argv[1:]
    repeat = 1
    if '--repeat' in args:
        i = args.index('--repeat')
        repeat = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 3:
        sys.exit(__doc__)
    image, folder, out_path = args
    t0 = time.perf_counter()
    wavelengths, coeff, dark, white, cube = read_sif(image)
    load = time.perf_counter() - t0
    if len(wavelengths) != 121 or wavelengths[0] != f32(400) or wavelengths[-1] != f32(1000):
        sys.exit('the peer handles 121 bands at 400..1000 nm only')
    weights, white_point = tables(folder)
    model = display_model(folder, white_point)
    lines, samples, _ = cube.shape
    padded = (samples + 3) // 4 * 4
    best = None
    for _ in range(repeat):
        out = np.zeros((lines, padded, 3), dtype=np.uint8)
        t0 = time.perf_counter()
        reconstruct(cube, dark, white, coeff, weights, model, out)
        took = time.perf_counter() - t0
        best = took if best is None else min(best, took)
    out.tofile(out_path)
    print(json.dumps({'seconds': best, 'load_seconds': load, 'pixels': lines * samples,
                      'npy_disable_cpu_features': os.environ.get('NPY_DISABLE_CPU_FEATURES', '')}))


if __name__ == '__main__':
    main()
