#!/usr/bin/env bash
# Builds test programs with clang and ThreadSanitizer into build-tsan/ (or $TSAN_BUILD_DIR) and runs them; any
# data race fails the run. Clang, because GCC's function multi-versioning (target_clones) does not work under
# ThreadSanitizer.
#   scripts/tsan.sh [TEST_PROGRAM...]      (default: the programs of the worker code, listed below)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --fuzz  # clang and its sanitizer run-time
TB="${TSAN_BUILD_DIR:-build-tsan}"
SAN="-fsanitize=thread -g -O1"
if [[ ! -f "$TB/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$TB" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVALEN_BUILD_APP=OFF -DORVALEN_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
fi
programs=("$@")
if ((${#programs[@]} == 0)); then
  # PNG writer and region sums on 1, 2 and 8 workers; the SIF L*a*b* -> TIFF worker and its cancelling; the
  # short-wave correction; the lamp counting thread; the shutter synchroniser with its serial peer thread; the
  # L*a*b* TIFF -> CMYK workers on 1, 2 and 8 workers.
  programs=(png_writer_test image_roi_test image_sif_lab_to_tif_test colour_shortwave_test instruments_test
            instruments_tests inkjet_lab_tiff_to_cmyk_test)
fi
cmake --build "$TB" --parallel "$(nproc)" --target "${programs[@]}"
for p in "${programs[@]}"; do
  echo "== $p under ThreadSanitizer"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$TB/tests/$p"
done
