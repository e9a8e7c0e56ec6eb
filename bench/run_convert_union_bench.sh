#!/usr/bin/env bash
# Two peer comparisons in one run, wall-clock seconds (median of N runs, default 3):
#  1. orvalen-cli sif-lab-to-tif of a 3000 x 2000 L*a*b* file (reading included) against GDAL's GTiff driver writing
#     the same CIELab bytes from memory (bench/peers/sif_lab_tif_gdal.py);
#  2. orvalen-cli union --cube of a 300 x 200 member against SciPy's Akima1DInterpolator doing the same per point
#     (bench/peers/union_scipy.py), with the members' reflectances already in memory for SciPy.
# SciPy is installed here when it is missing (it is needed by nothing else).
# usage: bench/run_convert_union_bench.sh [BUILD_DIR] [--runs N]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
runs=3
if [[ "${1:-}" == "--runs" ]]; then runs="$2"; fi
if ! /usr/bin/python3 -c "import scipy" 2>/dev/null; then
  apt-get install -y python3-scipy >/dev/null
fi
cli="$build/bin/orvalen-cli"
folder="$(mktemp -d "${TMPDIR:-/tmp}/orvalen-convert-bench-XXXXXX")"
trap 'rm -rf "$folder"' EXIT

# Median wall-clock seconds of a command run $runs times.
timed() {
  /usr/bin/python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
print(sorted(times)[len(times) // 2])
PY
}

# 1. The converter.
"$cli" make-sample "$folder/lab.sif" --lab --samples 3000 --lines 2000 >/dev/null
sync
ours_convert="$(timed "$cli" sif-lab-to-tif "$folder/lab.sif" "$folder/ours.tif")"
gdal_convert="$(/usr/bin/python3 "$here/peers/sif_lab_tif_gdal.py" "$folder" --runs "$runs")"
rm -f "$folder/lab.sif" "$folder/gdal.tif"

# 2. The union: a visible member of 300 x 200 and an infrared one of 240 x 160, origins apart, band tables off the
#    union grid (as cameras give them) so that every value is interpolated.
"$cli" make-sample "$folder/vis.sif" --samples 300 --lines 200 --bands 141 --first 398 --step 4.3 --seed 2 >/dev/null
"$cli" make-sample "$folder/nir.sif" --samples 240 --lines 160 --bands 133 --first 897 --step 6.1 --seed 3 >/dev/null
printf '[info]\r\nsign=sif container header\r\nnfiles=2\r\n[files]\r\nfile0=vis.sif\r\nfile1=nir.sif\r\n[offset]\r\nx0=40\r\ny0=30\r\nx1=10\r\ny1=12\r\n' \
  >"$folder/pair.sch"
for m in vis nir; do
  "$cli" info "$folder/$m.sif" >"$folder/$m.json"
  "$cli" export "$folder/$m.sif" "$folder/${m}_refl" --format envi-reflectance --overwrite >/dev/null
done
ours_union="$(timed "$cli" union "$folder/pair.sch" --cube "$folder/ours.f32" --member 0)"
scipy_union="$(/usr/bin/python3 "$here/peers/union_scipy.py" "$folder" --runs "$runs")"

/usr/bin/python3 - "$ours_convert" "$gdal_convert" "$ours_union" "$scipy_union" "$runs" <<'PY'
import json, sys
ours_c, gdal, ours_u, scipy, runs = float(sys.argv[1]), json.loads(sys.argv[2]), float(sys.argv[3]), json.loads(sys.argv[4]), sys.argv[5]
print(f"median of {runs} runs, seconds")
print(f"sif-lab-to-tif {gdal['samples']} x {gdal['lines']} (reading included)   {ours_c:.3f}")
print(f"GDAL GTiff CIELab, same bytes from memory        {gdal['gdal_gtiff_cielab']:.3f}")
print(f"  same pixels: {gdal['same_pixels']}, file bytes ours {gdal['ours_bytes']} / GDAL {gdal['gdal_bytes']}")
print(f"  ratio ours / GDAL: {ours_c / gdal['gdal_gtiff_cielab']:.2f}")
print(f"union --cube, {scipy['points']} points                      {ours_u:.3f}")
print(f"SciPy Akima1DInterpolator per point               {scipy['scipy_per_point']:.3f}")
print(f"SciPy Akima1DInterpolator, all points at once     {scipy['scipy_vectorised']:.3f}")
print(f"  SciPy per point / ours: {scipy['scipy_per_point'] / ours_u:.1f}x, all at once / ours: {scipy['scipy_vectorised'] / ours_u:.2f}x")
print(f"  largest difference to ours {scipy['max_abs_diff']:.2e} (away from the end intervals {scipy['max_abs_diff_inner']:.2e}),"
      f" same points outside: {scipy['same_outside']}")
PY
