#!/usr/bin/env bash
# Times `orvalen-cli render` against its own open and reconstruction, and against a NumPy + Pillow script that
# computes and saves the same picture, in one run on the same files.
#
#   bench/run_render_bench.sh BUILD_DIR [WORK_DIR]
#
# Builds nothing: BUILD_DIR must hold bin/orvalen-cli with the installed tables. Makes two scans in WORK_DIR
# (default: a fresh folder under /tmp, removed at the end unless KEEP=1): 1000 x 1000 x 121 in memory (242 MB)
# and LARGE_LINES (default 20000) lines x 1000 x 121 file-backed (4.8 GB for 20000 lines). For each it times,
# REPETITIONS times (default 5, medians reported; one untimed round first fills the page cache):
#   (a) the whole `orvalen-cli render FILE OUT.png` process,
#   (b) the whole `orvalen-cli info FILE` process (opening the file) plus the reconstruction time render reports,
#   (c) the NumPy + Pillow peer (bench/peers/render_numpy_pillow.py, Debian's python3-numpy and python3-pil),
# checks with Pillow that the two PNG files hold the same pixels, and prints (a) / (b), the write time against
# the reconstruction time, and (c) / (a). Exits with 1 when the pixels differ.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  sed -n '2,16p' "$0"
  exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
CLI="$BUILD_DIR/bin/orvalen-cli"
PY=/usr/bin/python3
PEER="$HERE/peers/render_numpy_pillow.py"
REPS=${REPETITIONS:-5}
PEER_REPS=${PEER_REPETITIONS:-1}
LARGE_LINES=${LARGE_LINES:-20000}
for f in "$CLI" "$PY"; do
  [[ -x "$f" ]] || { echo "missing: $f" >&2; exit 1; }
done
"$PY" -c 'import numpy, PIL' 2>/dev/null || { echo "missing: python3-numpy or python3-pil (scripts/setup.sh)" >&2; exit 1; }
MADE_WORK=0
if [[ $# -ge 2 ]]; then
  WORK=$2
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/orvalen-render-bench.XXXXXX)
  MADE_WORK=1
fi
cleanup() {
  rm -f "$WORK"/render_mem.sif "$WORK"/render_large.sif "$WORK"/*.png "$WORK"/times_*.txt "$WORK"/render.json \
    "$WORK"/peer.json
  if [[ $MADE_WORK == 1 ]]; then rmdir "$WORK" 2>/dev/null || true; fi
}
if [[ "${KEEP:-0}" != 1 ]]; then
  trap cleanup EXIT
fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }

echo "== scans in $WORK"
[[ -f "$WORK/render_mem.sif" ]] ||
  "$CLI" make-sample "$WORK/render_mem.sif" --lines 1000 --samples 1000 --bands 121 >/dev/null
[[ -f "$WORK/render_large.sif" ]] ||
  "$CLI" make-sample "$WORK/render_large.sif" --lines "$LARGE_LINES" --samples 1000 --bands 121 --on-disk >/dev/null
echo "$(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg)"

# One scan: REPS rounds of info then render, then the peer; the times go to times_NAME.txt as
# "info SECONDS", "render SECONDS RECONSTRUCTION WRITE" and "peer SECONDS" lines.
measure() {
  local name=$1 scan=$2 times="$WORK/times_$1.txt"
  : >"$times"
  "$CLI" info "$scan" >/dev/null
  "$CLI" render "$scan" "$WORK/${name}_render.png" >/dev/null 2>&1
  for ((i = 0; i < REPS; i++)); do
    local t0 t1 t2
    t0=$(now)
    "$CLI" info "$scan" >/dev/null
    t1=$(now)
    "$CLI" render "$scan" "$WORK/${name}_render.png" >"$WORK/render.json" 2>/dev/null
    t2=$(now)
    echo "info $(elapsed "$t0" "$t1")" >>"$times"
    echo "render $(elapsed "$t1" "$t2") $("$PY" -c 'import json,sys; j=json.load(open(sys.argv[1])); print(j["seconds"], j.get("writeSeconds", float("nan")))' "$WORK/render.json")" >>"$times"
  done
  for ((i = 0; i < PEER_REPS; i++)); do
    local t0 t1
    t0=$(now)
    "$PY" "$PEER" "$scan" "$BUILD_DIR/bin" "$WORK/${name}_peer.png" >"$WORK/peer.json"
    t1=$(now)
    echo "peer $(elapsed "$t0" "$t1") $(tr -d '\n' <"$WORK/peer.json")" >>"$times"
  done
}

echo "== 1000 x 1000 x 121, in memory ($REPS rounds)"
measure mem "$WORK/render_mem.sif"
echo "== $LARGE_LINES x 1000 x 121, file-backed ($REPS rounds)"
measure large "$WORK/render_large.sif"

"$PY" - "$WORK" <<'EOF'
import json, statistics, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
failed = False
for name, title in (('mem', '1000 x 1000 x 121, in memory'), ('large', 'file-backed')):
    info, render, recon, write, peer, peer_parts = [], [], [], [], [], []
    for line in open(f'{work}/times_{name}.txt'):
        f = line.split(' ', 2)
        if f[0] == 'info':
            info.append(float(f[1]))
        elif f[0] == 'render':
            render.append(float(f[1]))
            r, w = f[2].split()
            recon.append(float(r))
            write.append(float(w))
        elif f[0] == 'peer':
            peer.append(float(f[1]))
            peer_parts.append(json.loads(f[2]))
    m = statistics.median
    # (b) pairs each round's open with the same round's reconstruction.
    opened = [a + b for a, b in zip(info, recon)]
    a, b, c = m(render), m(opened), min(peer)
    parts = min(peer_parts, key=lambda p: sum(p.values()))
    ours = np.asarray(Image.open(f'{work}/{name}_render.png').convert('RGB'))
    theirs = np.asarray(Image.open(f'{work}/{name}_peer.png').convert('RGB'))
    diff = int((ours != theirs).any(axis=2).sum()) if ours.shape == theirs.shape else -1
    failed |= diff != 0
    print(f'-- {title}: {ours.shape[1]} x {ours.shape[0]} pixels')
    print(f'(a) orvalen-cli render, whole process:     {a*1e3:9.1f} ms  (reconstruction {m(recon)*1e3:.1f} ms, '
          f'write {m(write)*1e3:.1f} ms)')
    print(f'(b) orvalen-cli info + reconstruction:     {b*1e3:9.1f} ms  (info {m(info)*1e3:.1f} ms)')
    print(f'(c) NumPy + Pillow, whole process:         {c*1e3:9.1f} ms  (open {parts["open_seconds"]*1e3:.0f} ms, '
          f'reconstruction {parts["reconstruction_seconds"]*1e3:.0f} ms, Pillow save {parts["save_seconds"]*1e3:.0f} ms)')
    print(f'ratio (a) / (b):                           {a/b:9.2f}  (median of the rounds\' own ratios '
          f'{m([x / y for x, y in zip(render, opened)]):.2f})')
    print(f'ratio write / reconstruction:              {m(write)/m(recon):9.2f}')
    print(f'ratio (c) / (a):                           {c/a:9.1f}x')
    print(f'Pillow reads both PNG files: {"same pixels" if diff == 0 else f"{diff} pixels differ"}')
sys.exit(1 if failed else 0)
EOF
