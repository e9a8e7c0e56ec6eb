#!/usr/bin/python3
"""NumPy + Pillow peer of `orvalen-cli render` (mode L*a*b*) for the benchmark.

Usage: render_numpy_pillow.py IMAGE.sif TABLES_DIR OUT.png

Computes the picture with the NumPy reconstruction of reconstruct_numpy.py (same arithmetic, byte for byte
the workstation's) and saves it with Pillow's PNG writer at its default settings. The cube is mapped rather
than read, so a file-backed image of many gigabytes needs no more memory than its picture. Prints a JSON line
with the seconds each step took; the benchmark times the whole process from outside.
"""
import json
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reconstruct_numpy as peer  # noqa: E402  (sets NumPy's dispatch before NumPy is imported)

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402


def map_sif(path):
    """As peer.read_sif, with the cube mapped from the file instead of read into memory."""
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
        offset = f.tell()
    cube = np.memmap(path, dtype='<u2', mode='r', offset=offset, shape=(lines, samples, bands))
    return wavelengths, coeff, dark, white, cube


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    image, folder, out_path = sys.argv[1:]
    t0 = time.perf_counter()
    wavelengths, coeff, dark, white, cube = map_sif(image)
    if len(wavelengths) != 121 or wavelengths[0] != np.float32(400) or wavelengths[-1] != np.float32(1000):
        sys.exit('the peer handles 121 bands at 400..1000 nm only')
    weights, white_point = peer.tables(folder)
    model = peer.display_model(folder, white_point)
    lines, samples, _ = cube.shape
    padded = (samples + 3) // 4 * 4
    t1 = time.perf_counter()
    out = np.zeros((lines, padded, 3), dtype=np.uint8)
    peer.reconstruct(cube, dark, white, coeff, weights, model, out)
    t2 = time.perf_counter()
    # The buffer is blue, green, red with padding columns; the PNG is red, green, blue of the samples.
    Image.fromarray(np.ascontiguousarray(out[:, :samples, ::-1]), 'RGB').save(out_path)
    t3 = time.perf_counter()
    print(json.dumps({'open_seconds': t1 - t0, 'reconstruction_seconds': t2 - t1, 'save_seconds': t3 - t2}))


if __name__ == '__main__':
    main()
