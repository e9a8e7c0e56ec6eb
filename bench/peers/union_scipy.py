#!/usr/bin/python3
"""The union of every pixel of member 0 of a container, done with SciPy's Akima1DInterpolator.

usage: union_scipy.py FOLDER [--runs N]
FOLDER holds the container `pair.sch` (two members with origins), each member's reflectance cube as an ENVI export
(`vis_refl`, `nir_refl`, float32 BIP), their `orvalen-cli info` (`vis.json`, `nir.json`: size, extent, wavelengths)
and the cube `union --cube` wrote (`ours.f32`). The cubes are read
into memory first (not timed). Then, timed, for every pixel of member 0 (lines, then samples): the point's place
relative to the origin, the test against the common area, the pixel of each member (rounded half to even, kept inside
the member), the visible spectrum resampled onto 400..1000 nm and the infrared one onto 900..1700 nm with a new
Akima1DInterpolator each, the 21-step blend over 900..1000 nm, and the 261 values written to a float32 file. Two ways:
one interpolator per point (`per_point`), and one interpolator per member over all points at once (`vectorised`, the
best SciPy can do). Prints one JSON object: median seconds and the largest difference to ours.
"""
import configparser
import json
import os
import sys
import time

import numpy as np
from scipy.interpolate import Akima1DInterpolator

folder = sys.argv[1]
runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 3


def read_member(name):
    with open(os.path.join(folder, name + ".json")) as f:
        info = json.load(f)
    samples, lines, bands = info["samples"], info["lines"], info["bands"]
    cube = np.fromfile(os.path.join(folder, name + "_refl"), dtype="<f4").reshape(lines, samples, bands)
    return {"cube": cube, "wl": np.array(info["wavelengths"], dtype=np.float64), "samples": samples, "lines": lines,
            "width": info["widthMm"], "length": info["lengthMm"]}


ini = configparser.ConfigParser()
ini.read(os.path.join(folder, "pair.sch"))
members = [read_member("vis"), read_member("nir")]
for i, m in enumerate(members):
    m["x"] = int(ini["offset"][f"x{i}"])
    m["y"] = int(ini["offset"][f"y{i}"])
    m["s"] = np.float32(m["width"]) / np.float32(m["samples"])
    m["t"] = np.float32(m["length"]) / np.float32(m["lines"])

f32 = np.float32
left = -min(f32(m["x"]) * m["s"] for m in members)
top = -min(f32(m["y"]) * m["t"] for m in members)
right = min(f32(m["width"]) - f32(m["x"]) * m["s"] for m in members)
bottom = min(f32(m["length"]) - f32(m["y"]) * m["t"] for m in members)
vis_grid = 400.0 + 5.0 * np.arange(121)
nir_grid = 900.0 + 5.0 * np.arange(161)
weights = 1.0 - np.arange(21) / 20.0
m0, vis, nir = members[0], members[0], members[1]
out_path = os.path.join(folder, "scipy.f32")


def member_pixel(m, dx, dy):
    s = np.clip(np.rint(dx.astype(np.float64) / m["s"]) + m["x"], 0, m["samples"] - 1).astype(int)
    l = np.clip(np.rint(dy.astype(np.float64) / m["t"]) + m["y"], 0, m["lines"] - 1).astype(int)
    return s, l


def place():
    cols = np.arange(m0["samples"], dtype=f32)
    rows = np.arange(m0["lines"], dtype=f32)
    dx = (cols[None, :] * m0["s"] - f32(m0["x"]) * m0["s"]).astype(f32)
    dy = (rows[:, None] * m0["t"] - f32(m0["y"]) * m0["t"]).astype(f32)
    dx, dy = np.broadcast_to(dx, (m0["lines"], m0["samples"])), np.broadcast_to(dy, (m0["lines"], m0["samples"]))
    inside = (left <= dx) & (dx <= right) & (top <= dy) & (dy <= bottom)
    return dx.ravel(), dy.ravel(), inside.ravel()


def blend(v, r):
    out = np.empty(v.shape[:-1] + (261,))
    out[..., :100] = v[..., :100]
    out[..., 100:121] = weights * v[..., 100:121] + (1.0 - weights) * r[..., :21]
    out[..., 121:] = r[..., 21:]
    return out


def per_point():
    dx, dy, inside = place()
    out = np.full((dx.size, 261), -1.0, dtype=f32)
    vs, vl = member_pixel(vis, dx, dy)
    rs, rl = member_pixel(nir, dx, dy)
    for p in range(dx.size):
        if not inside[p]:
            continue
        v = Akima1DInterpolator(vis["wl"], vis["cube"][vl[p], vs[p]].astype(np.float64))(vis_grid, extrapolate=True)
        r = Akima1DInterpolator(nir["wl"], nir["cube"][rl[p], rs[p]].astype(np.float64))(nir_grid, extrapolate=True)
        out[p] = blend(v, r)
    out.tofile(out_path)
    return out


def vectorised():
    dx, dy, inside = place()
    out = np.full((dx.size, 261), -1.0, dtype=f32)
    vs, vl = member_pixel(vis, dx[inside], dy[inside])
    rs, rl = member_pixel(nir, dx[inside], dy[inside])
    v = Akima1DInterpolator(vis["wl"], vis["cube"][vl, vs].astype(np.float64), axis=1)(vis_grid, extrapolate=True)
    r = Akima1DInterpolator(nir["wl"], nir["cube"][rl, rs].astype(np.float64), axis=1)(nir_grid, extrapolate=True)
    out[inside] = blend(v, r)
    out.tofile(out_path)
    return out


def median(job):
    times, result = [], None
    for _ in range(runs):
        start = time.perf_counter()
        result = job()
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2], result


ours = np.fromfile(os.path.join(folder, "ours.f32"), dtype="<f4").reshape(-1, 261)
t_point, a = median(per_point)
t_vector, b = median(vectorised)
diff = np.abs(ours.astype(np.float64) - a)
# The two splines differ in how they take the slopes at the two first and two last points of a band table; away
# from those intervals they are the same curve. The columns kept are clear of them for band tables that start at
# most 10 nm before 400 or 900 nm and end at most 10 nm after 1000 or 1700 nm (the benchmark's).
cols = np.r_[3:100, 103:118, 121:258]
print(json.dumps({
    "points": int(ours.shape[0]),
    "scipy_per_point": t_point,
    "scipy_vectorised": t_vector,
    "max_abs_diff": float(diff.max()),
    "max_abs_diff_inner": float(diff[:, cols].max()),
    "same_outside": bool(np.array_equal(ours[:, 0] == -1, a[:, 0] == -1)),
    "vectorised_equals_per_point": bool(np.allclose(a, b, atol=1e-6)),
}))
