#!/usr/bin/python3
"""GDAL writing the data of the exports from memory, timed as bench_export times the exports.

usage: export_gdal.py FOLDER [--runs N]
FOLDER is the one bench_export wrote: the reflectance cube `refl` (float32, BIP) and `rgb.tif`, `lab.tif`. Their
contents are read into memory first (not timed); then GDAL's ENVI driver writes the cube (INTERLEAVE=BIP) and the
GTiff driver the two pictures (Deflate, RGB with as many rows per strip as the export, CIELab one row per strip).
Prints one JSON object of median seconds.
"""
import json
import os
import sys
import time

import numpy as np
import tifffile
from osgeo import gdal

gdal.UseExceptions()
folder = sys.argv[1]
runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 5

with open(os.path.join(folder, "refl.hdr")) as f:
    header = dict(line.split(" = ", 1) for line in f.read().splitlines() if " = " in line)
samples, lines, bands = (int(header[k].strip()) for k in ("samples", "lines  ", "bands  "))
cube = np.fromfile(os.path.join(folder, "refl"), dtype="<f4").tobytes()
rgb = tifffile.imread(os.path.join(folder, "rgb.tif")).tobytes()
lab = tifffile.imread(os.path.join(folder, "lab.tif")).tobytes()


def median(job):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        job()
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2]


def envi():
    ds = gdal.GetDriverByName("ENVI").Create(os.path.join(folder, "gdal_refl"), samples, lines, bands,
                                             gdal.GDT_Float32, ["INTERLEAVE=BIP"])
    ds.WriteRaster(0, 0, samples, lines, cube, buf_type=gdal.GDT_Float32, band_list=list(range(1, bands + 1)),
                   buf_pixel_space=4 * bands, buf_line_space=4 * bands * samples, buf_band_space=4)
    ds.FlushCache()
    ds = None


def gtiff(name, pixels, options):
    def job():
        ds = gdal.GetDriverByName("GTiff").Create(os.path.join(folder, name), samples, lines, 3, gdal.GDT_Byte,
                                                  ["COMPRESS=DEFLATE", "INTERLEAVE=PIXEL"] + options)
        ds.WriteRaster(0, 0, samples, lines, pixels, band_list=[1, 2, 3], buf_pixel_space=3,
                       buf_line_space=3 * samples, buf_band_space=1)
        ds.FlushCache()
        ds = None
    return job


result = {
    "gdal_envi_reflectance": median(envi),
    "gdal_tif_rgb": median(gtiff("gdal_rgb.tif", rgb, ["PHOTOMETRIC=RGB", f"BLOCKYSIZE={min(3 * samples, lines)}"])),
    "gdal_tif_lab": median(gtiff("gdal_lab.tif", lab, ["PHOTOMETRIC=CIELAB", "BLOCKYSIZE=1"])),
}
print(json.dumps(result))
