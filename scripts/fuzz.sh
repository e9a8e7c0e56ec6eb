#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan into build-fuzz/ (or $FUZZ_BUILD_DIR) and runs each for the given
# number of seconds (default 600), growing its corpus under tests/fuzz/corpus/<name>/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --fuzz
FB="${FUZZ_BUILD_DIR:-build-fuzz}"
SECONDS_EACH="${1:-600}"; shift || true
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -g -O1"
if [[ ! -f "$FB/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$FB" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DORVALEN_FUZZ=ON -DORVALEN_BUILD_APP=OFF -DORVALEN_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN"
fi
cmake --build "$FB" --parallel "$(nproc)"
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$FB"/fuzz/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
for t in "${targets[@]}"; do
  mkdir -p "tests/fuzz/corpus/$t"
  echo "fuzzing $t for ${SECONDS_EACH}s"
  "$FB/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    "tests/fuzz/corpus/$t"
  # Keep the corpus small: merge into a fresh folder of the inputs that add coverage.
  tmp=$(mktemp -d)
  "$FB/fuzz/fuzz_$t" -merge=1 "$tmp" "tests/fuzz/corpus/$t" >/dev/null 2>&1
  rm -rf "tests/fuzz/corpus/$t"; mv "$tmp" "tests/fuzz/corpus/$t"
done
