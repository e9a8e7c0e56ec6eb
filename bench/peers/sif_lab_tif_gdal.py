#!/usr/bin/python3
"""GDAL's GTiff driver writing the picture `sif-lab-to-tif` wrote, from memory, timed the same way.

usage: sif_lab_tif_gdal.py FOLDER [--runs N]
FOLDER holds `ours.tif` (the converter's output). Its CIELab bytes are read into memory (not timed); then GDAL writes
them with the same libtiff: Deflate, one row per strip, PHOTOMETRIC=CIELAB, pixel-interleaved 8-bit. The file GDAL
wrote is read back and compared with ours. Prints one JSON object: median seconds and whether the pixels agree.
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
runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 3
ours = tifffile.imread(os.path.join(folder, "ours.tif"))
lines, samples = ours.shape[:2]
pixels = ours.tobytes()
target = os.path.join(folder, "gdal.tif")


def write():
    ds = gdal.GetDriverByName("GTiff").Create(target, samples, lines, 3, gdal.GDT_Byte,
                                              ["COMPRESS=DEFLATE", "INTERLEAVE=PIXEL", "PHOTOMETRIC=CIELAB",
                                               "BLOCKYSIZE=1"])
    ds.WriteRaster(0, 0, samples, lines, pixels, band_list=[1, 2, 3], buf_pixel_space=3, buf_line_space=3 * samples,
                   buf_band_space=1)
    ds.FlushCache()
    ds = None


times = []
for _ in range(runs):
    start = time.perf_counter()
    write()
    times.append(time.perf_counter() - start)
theirs = tifffile.imread(target)
print(json.dumps({"gdal_gtiff_cielab": sorted(times)[len(times) // 2], "lines": int(lines), "samples": int(samples),
                  "same_pixels": bool(np.array_equal(ours, theirs)),
                  "ours_bytes": os.path.getsize(os.path.join(folder, "ours.tif")),
                  "gdal_bytes": os.path.getsize(target)}))
