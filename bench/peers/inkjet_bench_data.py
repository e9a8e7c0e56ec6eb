#!/usr/bin/env python3
"""Inputs of the ink-jet converter benchmark: a 1,600-entry CMYK -> L*a*b* table (as .clm for orvalen and as
.ti3 for Argyll's colprof) from a simple printer model, and 3000 x 2000 8-bit CIE L*a*b* TIFFs (Deflate, one line
per strip): a photo-like picture (smooth regions, fine noise) and a worst case of uniformly random colours.

usage: inkjet_bench_data.py FOLDER"""
import sys

import numpy as np
import tifffile

folder = sys.argv[1]

# Printer model: the reflectance of each of three broad bands is the product of the inks' transmittances
# (a Murray-Davies-like model), then linear RGB -> XYZ (D50) -> L*a*b*.
levels10 = np.linspace(0, 100, 10).round().astype(int)
levels4 = np.array([0, 33, 67, 100])
rows = []
for c in levels10:
    for m in levels10:
        for y in levels4:
            for k in levels4:
                rows.append((c, m, y, k))
cmyk = np.array(rows, dtype=float)
absorb = np.array([[0.90, 0.25, 0.05],   # cyan absorbs red mostly
                   [0.10, 0.85, 0.20],   # magenta absorbs green
                   [0.02, 0.10, 0.88],   # yellow absorbs blue
                   [0.92, 0.92, 0.90]])  # black
paper = np.array([0.90, 0.91, 0.88])
rgb = paper * np.prod(1.0 - (cmyk[:, :, None] / 100.0) * absorb[None, :, :], axis=1)
M = np.array([[0.4360747, 0.3850649, 0.1430804], [0.2225045, 0.7168786, 0.0606169], [0.0139322, 0.0971045, 0.7141733]])
xyz = rgb @ M.T
white = np.array([0.9642, 1.0, 0.8249])
t = xyz / white
f = np.where(t > (6 / 29) ** 3, np.cbrt(t), t / (3 * (6 / 29) ** 2) + 4 / 29)
L = 116 * f[:, 1] - 16
a = 500 * (f[:, 0] - f[:, 1])
b = 200 * (f[:, 1] - f[:, 2])

with open(f"{folder}/table.clm", "w") as out:
    out.write('<PatternTable><Info Version="0.3" Date="13/12/2026" Description="PatternTable CMYK"/>')
    out.write(f'<Patches Number="{len(rows)}" NRows="40" NColumns="40">')
    for i, ((c, m, y, k), l_, a_, b_) in enumerate(zip(rows, L, a, b)):
        out.write(f'<P{i} Row="{i // 40}" Column="{i % 40}" C="{c}" M="{m}" Y="{y}" K="{k}" '
                  f'L="{l_:.15g}" a="{a_:.15g}" b="{b_:.15g}"><RGB R="0" G="0" B="0"/></P{i}>')
    out.write("</Patches></PatternTable>")

with open(f"{folder}/table.ti3", "w") as out:
    out.write('CTI3\n\nDESCRIPTOR "Argyll Calibration Target chart information 3"\nORIGINATOR "orvalen bench"\n'
              'CREATED "Dec 13 2026"\nDEVICE_CLASS "OUTPUT"\nCOLOR_REP "CMYK_LAB"\n\nNUMBER_OF_FIELDS 8\n'
              'BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n\n'
              f'NUMBER_OF_SETS {len(rows)}\nBEGIN_DATA\n')
    for i, ((c, m, y, k), l_, a_, b_) in enumerate(zip(rows, L, a, b)):
        out.write(f"{i + 1} {c:.4f} {m:.4f} {y:.4f} {k:.4f} {l_:.5f} {a_:.5f} {b_:.5f}\n")
    out.write("END_DATA\n")

H, W = 2000, 3000
rng = np.random.default_rng(10)
yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
# Smooth regions with edges, as in a photograph, plus sensor-like noise of about one level.
Lc = 15 + 75 * (yy / H) + 8 * np.sin(xx / 97.0) * np.cos(yy / 131.0)
ac = 55 * np.sin(2 * np.pi * xx / W * 2.0) * (0.5 + 0.5 * np.cos(yy / 300.0))
bc = 50 * np.cos(2 * np.pi * yy / H * 1.5) * (0.6 + 0.4 * np.sin(xx / 250.0))
blocks = ((xx // 400 + yy // 400) % 3 == 0)
ac = np.where(blocks, np.round(ac / 8) * 8, ac)
bc = np.where(blocks, np.round(bc / 8) * 8, bc)
noise = rng.integers(-1, 2, size=(H, W, 3))
Lb = np.clip(np.round(Lc * 255 / 100) + noise[:, :, 0], 0, 255).astype(np.uint8)
ab = np.clip(np.round(ac) + noise[:, :, 1], -128, 127).astype(np.int8).view(np.uint8)
bb = np.clip(np.round(bc) + noise[:, :, 2], -128, 127).astype(np.int8).view(np.uint8)
photo = np.stack([Lb, ab, bb], axis=2)
tifffile.imwrite(f"{folder}/photo.tif", photo, photometric="cielab", compression="zlib", rowsperstrip=1,
                 resolution=(300, 300))
randomimg = rng.integers(0, 256, size=(H, W, 3), dtype=np.uint8)
tifffile.imwrite(f"{folder}/random.tif", randomimg, photometric="cielab", compression="zlib", rowsperstrip=1,
                 resolution=(300, 300))
print(len(rows))
