#!/usr/bin/python3
"""The exports as other programs read them: GDAL and SPy read both ENVI cubes to the same counts and
reflectances, tifffile reads the TIFF tags and the CIELab and RGB bytes of `orvalen-cli colour`, and the CIELab
bytes of `orvalen-cli sif-lab-to-tif` against its L*a*b* input.

usage: export_peers_check.py ORVALEN_CLI DATA_DIR WORK_DIR   (exit 77 when a reader is not installed)
"""
import json
import os
import shutil
import struct
import subprocess
import sys

try:
    import numpy as np
    import spectral.io.envi as envi
    import tifffile
    from osgeo import gdal
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

gdal.UseExceptions()
cli, data_dir, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
tables = ["--observer", os.path.join(data_dir, "CIE1964.tv"), "--illuminant",
          os.path.join(data_dir, "illuminantD65.lpd"), "--display", os.path.join(data_dir, "GammaCorrection")]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    r = subprocess.run([cli, *args], capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit(f"orvalen-cli {' '.join(args)}: {r.returncode} {r.stderr}")
    return json.loads(r.stdout)


# A version 1.6 file written here, with counts across the whole 16-bit range (from 32768 a signed reader goes wrong),
# a white reference at or below the dark one in places, and counts below the dark level.
S, L, N = 11, 6, 9
rng = np.random.default_rng(7)
wavelengths = np.linspace(400.0, 1000.0, N).astype(np.float32)
coeff = rng.uniform(0.8, 1.0, N).astype(np.float32)
dark = rng.integers(100, 3000, (S, N)).astype(np.uint16)
white = (dark.astype(np.int64) + rng.integers(-50, 60000, (S, N))).clip(0, 65535).astype(np.uint16)
cube = rng.integers(0, 65536, (L, S, N)).astype(np.uint16)


def write_sif(path, on_disk):
    header = bytearray(280)
    name = b"peers"
    header[0] = len(name)
    header[1:1 + len(name)] = name
    struct.pack_into("<dHHff", header, 16, 46000.5, L, S, 50.0, 30.0)
    struct.pack_into("<iii", header, 140, N, 0, 1 if on_disk else 0)
    table = b"".join(struct.pack("<HHf?3x", 100 + b, 0, float(w), False) for b, w in enumerate(wavelengths))
    with open(path, "wb") as f:
        f.write(b"QX1.6.MD" + bytes(header) + table + coeff.tobytes() + dark.tobytes() + white.tobytes() +
                cube.tobytes())


def reflectance():
    raw = cube.astype(np.int64)
    signal = raw - dark.astype(np.int64)[None]
    span = (white.astype(np.int64) - dark.astype(np.int64))[None].repeat(L, 0)
    with np.errstate(divide="ignore", invalid="ignore"):
        r = signal.astype(np.float32) / span.astype(np.float32) * coeff[None, None]
    return np.where((signal > 0) & (span > 0), r, np.float32(0)).astype(np.float32)


expected_counts = np.concatenate([dark[None], white[None], cube])  # lines, samples, bands
expected_refl = reflectance()
for on_disk in (False, True):
    src = os.path.join(work, f"peers{int(on_disk)}.sif")
    write_sif(src, on_disk)
    for fmt, expected, lines in (("envi", expected_counts, L + 2), ("envi-reflectance", expected_refl, L)):
        out = os.path.join(work, f"{fmt}{int(on_disk)}.hdr")
        data, hdr = run("export", src, out, "--format", fmt)["files"]
        what = f"{fmt} (file-backed: {on_disk})"
        ds = gdal.Open(data)
        check((ds.RasterXSize, ds.RasterYSize, ds.RasterCount) == (S, lines, N), f"{what}: GDAL size")
        arr = ds.ReadAsArray().transpose(1, 2, 0)  # bands, lines, samples -> lines, samples, bands
        check(arr.dtype == expected.dtype, f"{what}: GDAL type {arr.dtype}")
        check(np.array_equal(np.ascontiguousarray(arr).view(np.uint8), expected.view(np.uint8)), f"{what}: GDAL values")
        centres = [float(ds.GetRasterBand(b + 1).GetMetadataItem("wavelength") or "nan") for b in range(N)]
        check(np.allclose(centres, np.round(wavelengths.astype(np.float64), 3), atol=5e-4), f"{what}: GDAL wavelengths")
        ds = None
        img = envi.open(hdr, data)
        arr = np.array(img.open_memmap(interleave="bip"))  # load() would convert to float32
        check(np.asarray(arr).dtype == expected.dtype, f"{what}: SPy type {np.asarray(arr).dtype}")
        check(np.array_equal(np.ascontiguousarray(arr).view(np.uint8), expected.view(np.uint8)), f"{what}: SPy values")
        check(img.metadata["default bands"] == ["9", "6", "2"], f"{what}: SPy default bands {img.metadata['default bands']}")
        check(np.allclose(img.bands.centers, np.round(wavelengths.astype(np.float64), 3), atol=5e-4),
              f"{what}: SPy wavelengths")

# TIFF files of a synthetic scan against the colour of single pixels.
scan = os.path.join(work, "scan.sif")
run("make-sample", scan, "--lines", "12", "--samples", "16", "--bands", "31", "--step", "10")
for fmt, photometric in (("tif-rgb", 2), ("tif-lab", 8)):
    out = run("export", scan, os.path.join(work, fmt + ".tif"), "--format", fmt, *tables)["files"][0]
    with tifffile.TiffFile(out) as tif:
        page = tif.pages[0]
        tags = {t.code: t.value for t in page.tags.values()}
        check(sorted(tags) == [256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 284, 296], f"{fmt}: tags")
        check(int(tags[262]) == photometric and int(tags[259]) == 8, f"{fmt}: photometric and compression")
        check(tags[278] == (48 if fmt == "tif-rgb" else 1), f"{fmt}: rows per strip {tags[278]}")
        check(tags[282] == tags[283] and int(tags[296]) == 2, f"{fmt}: resolution")
        pixels = page.asarray().reshape(12, 16, 3).view(np.uint8)
    for s, l in ((0, 0), (5, 3), (15, 11), (8, 7)):
        c = run("colour", scan, str(s), str(l), *tables)
        if fmt == "tif-rgb":
            want = c["rgb"]
        else:
            L_ = np.float32(min(c["L"], 100.0))
            lb = int(np.clip(np.round(L_ / np.float32(100) * np.float32(255)), 0, 255))
            want = [lb] + [int(np.clip(np.round(np.float32(v)), -128, 127)) & 0xFF for v in (c["a"], c["b"])]
        check(list(pixels[l, s]) == want, f"{fmt}: pixel ({s}, {l}) {list(pixels[l, s])} != {want}")

# The L*a*b* converter: a version 1.6 L*a*b* file written here, its TIFF read back by tifffile against the bytes
# worked out with numpy (float32 L* scaling, halves to even, clamped to the byte ranges).
LS, LL, LN = 37, 23, 5
lab = np.stack([rng.uniform(-5, 110, (LL, LS)), rng.uniform(-160, 160, (LL, LS)), rng.uniform(-160, 160, (LL, LS))],
               axis=-1).astype(np.float32)
lab[0, 0] = (100.0, -3.6, 12.6)
lab[0, 1] = (50.2, 12.5, -2.5)
lab[0, 2] = (104.0, 0.0, 0.0)
header = bytearray(280)
struct.pack_into("<dHHff", header, 16, 46000.5, LL, LS, 25.4, 46.0)
struct.pack_into("<iii", header, 140, LN, 1, 0)
with open(os.path.join(work, "lab.sif"), "wb") as f:
    f.write(b"QX1.6.MD" + bytes(header) + bytes(16 * LN + 4 * LS * LN) + lab.tobytes())
r = run("sif-lab-to-tif", os.path.join(work, "lab.sif"), os.path.join(work, "lab.tif"))
check(r["lines"] == LL and r["samples"] == LS and r["progress"] == [0, 10, 20], f"sif-lab-to-tif: {r}")
with tifffile.TiffFile(r["file"]) as tif:
    page = tif.pages[0]
    tags = {t.code: t.value for t in page.tags.values()}
    check(int(tags[262]) == 8 and int(tags[259]) == 8 and tags[278] == 1 and int(tags[296]) == 2,
          "sif-lab-to-tif: photometric, compression, rows per strip, unit")
    check(tags[282] == (LS, 1) or abs(tags[282][0] / tags[282][1] - LS) < 1e-6, f"sif-lab-to-tif: x resolution")
    check(abs(tags[283][0] / tags[283][1] - LL * 25.4 / 46.0) < 1e-4, "sif-lab-to-tif: y resolution")
    got = page.asarray().reshape(LL, LS, 3).view(np.uint8)
Lf = np.minimum(lab[..., 0], np.float32(100)) / np.float32(100) * np.float32(255)
want = np.stack([np.clip(np.round(Lf), 0, 255).astype(np.int64)] +
                [np.clip(np.round(lab[..., k]), -128, 127).astype(np.int64) & 0xFF for k in (1, 2)], axis=-1)
check(list(got[0, 0]) == [255, 252, 13] and list(got[0, 1]) == [128, 12, 254] and list(got[0, 2]) == [255, 0, 0],
      f"sif-lab-to-tif: edge pixels {got[0, :3].tolist()}")
check(np.array_equal(got.astype(np.int64), want), "sif-lab-to-tif: pixels")

print("peers:", "all agree" if not failures else f"{len(failures)} disagreements")
sys.exit(1 if failures else 0)
