#!/usr/bin/env bash
# Installs the Debian packages the workstation needs to build, test and run. Idempotent: packages already
# installed are skipped, and nothing is downloaded when all are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins libgl-dev
  libalglib-dev libpugixml-dev libtiff-dev libdeflate-dev libtiff-tools libpng-dev libxlsxwriter-dev zlib1g-dev
  libmodbus-dev
  libeigen3-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool openbox wmctrl x11-utils
  python3 python3-numpy python3-pil python3-pymodbus python3-serial-asyncio
  python3-gdal python3-spectral python3-tifffile
  libxml2-utils
  locales-all  # a comma-decimal locale (de_DE.UTF-8), so the test that numbers ignore the locale runs
)
FUZZ=0 LIST=0
for arg in "$@"; do
  case "$arg" in
    --fuzz) FUZZ=1 ;;
    --list) LIST=1 ;;  # print the package list, one a line, and install nothing
    *) echo "usage: $0 [--fuzz] [--list]" >&2; exit 2 ;;
  esac
done
if ((FUZZ)); then
  PACKAGES+=(clang libclang-rt-14-dev)
fi
if ((LIST)); then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
