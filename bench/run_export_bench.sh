#!/usr/bin/env bash
# The exports against GDAL writing the same data from memory, in one run: bench_export, then
# bench/peers/export_gdal.py on the files it wrote, then the ratios (export time / GDAL time; below 1 is faster).
# usage: bench/run_export_bench.sh [BUILD_DIR] [--runs N]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
folder="$(mktemp -d "${TMPDIR:-/tmp}/orvalen-export-bench-XXXXXX")"
trap 'rm -rf "$folder"' EXIT
ours="$("$build/bench/bench_export" "$folder" "$@")"
gdal="$(/usr/bin/python3 "$here/peers/export_gdal.py" "$folder" "$@")"
/usr/bin/python3 - "$ours" "$gdal" <<'PY'
import json, sys
ours, gdal = json.loads(sys.argv[1]), json.loads(sys.argv[2])
print(f"image {ours['samples']} x {ours['lines']} x {ours['bands']}, median of {ours['runs']} runs, seconds")
for k in ("envi_reflectance", "envi_counts", "plain_write", "plain_write_sync", "tif_rgb", "tif_lab"):
    print(f"  {k:18s} {ours[k]:.4f}")
for k, v in gdal.items():
    print(f"  {k:22s} {v:.4f}")
print("ratios (ours / peer):")
print(f"  ENVI reflectance / GDAL ENVI       {ours['envi_reflectance'] / gdal['gdal_envi_reflectance']:.2f}")
print(f"  ENVI reflectance / plain write     {ours['envi_reflectance'] / ours['plain_write']:.2f}")
print(f"  ENVI reflectance / plain + fsync   {ours['envi_reflectance'] / ours['plain_write_sync']:.2f}")
print(f"  Tif RGB / GDAL GTiff (bytes only)  {ours['tif_rgb'] / gdal['gdal_tif_rgb']:.2f}")
print(f"  Tif Lab / GDAL GTiff (bytes only)  {ours['tif_lab'] / gdal['gdal_tif_lab']:.2f}")
PY
