#!/usr/bin/env bash
# Runs the README's two commands as a new user would, on a fresh Debian 12 (bookworm) that has only git and
# sudo: debootstraps a minimal system into ROOT, creates a user with passwordless sudo, clones BRANCH of this
# repository as that user and runs ./scripts/run-viewer.sh and ./scripts/test.sh in the clone.
#
#   sudo scripts/fresh-debian-check.sh [BRANCH] [ROOT]      (defaults: the current branch, /work/fresh-root)
#
# Needs root and debootstrap. Only committed work is tested. ROOT is deleted and made again on every run and kept
# afterwards for inspection; the screenshot stays at ROOT/home/orvalen/orvalen/build/screenshot.png. The chroot's
# mounts (/proc, /sys, /dev, /dev/pts, /dev/shm) are always undone on exit.
set -euo pipefail

# All in one function, so bash has read the whole script before any of it runs.
main() {

REPO="$(cd "$(dirname "$0")/.." && pwd)"
BRANCH="${1:-$(git -C "$REPO" rev-parse --abbrev-ref HEAD)}"
ROOT="${2:-/work/fresh-root}"
MIRROR="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
NEWUSER=orvalen
CLONE="/home/$NEWUSER/orvalen"

log() { echo "fresh-debian-check: $(date -u +%H:%M:%S) $*"; }
die() { log "FAIL: $*"; exit 1; }

[[ $(id -u) -eq 0 ]] || die "run as root (debootstrap, chroot and mounts need it)"
command -v debootstrap >/dev/null || die "debootstrap is not installed"
git -C "$REPO" rev-parse --verify -q "refs/heads/$BRANCH" >/dev/null || die "no branch $BRANCH in $REPO"
ROOT="$(realpath -m "$ROOT")"
[[ "$ROOT" != "/" && "$ROOT" == /*/* ]] || die "refusing to use $ROOT as the chroot"

mounted_under_root() { findmnt -rn -o TARGET | grep -E "^$ROOT(/|$)" || true; }

# Processes still running inside the chroot (an X server, an agent) would keep its mounts busy.
stop_chroot_processes() {
  local pid link
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    link="$(readlink "/proc/$pid/root" 2>/dev/null || true)"
    if [[ "$link" == "$ROOT" ]]; then kill "$pid" 2>/dev/null || true; fi
  done
}

cleanup() {
  local rc=$?
  stop_chroot_processes
  sleep 1
  local m
  # Deepest first.
  for m in $(mounted_under_root | sort -r); do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || log "could not unmount $m"
  done
  if [[ -n "$(mounted_under_root)" ]]; then log "still mounted under $ROOT: $(mounted_under_root | tr '\n' ' ')"; fi
  exit "$rc"
}

[[ -z "$(mounted_under_root)" ]] || die "something is mounted under $ROOT; unmount it first"
trap cleanup EXIT
trap 'exit 130' INT TERM

START=$(date +%s)
log "branch $BRANCH ($(git -C "$REPO" rev-parse --short "refs/heads/$BRANCH")) of $REPO into $ROOT"
if [[ -e "$ROOT" ]]; then
  log "removing the previous $ROOT"
  rm -rf --one-file-system "$ROOT"
fi
mkdir -p "$ROOT"

log "debootstrap bookworm (minbase) from $MIRROR"
debootstrap --variant=minbase bookworm "$ROOT" "$MIRROR" >"$ROOT.debootstrap.log" 2>&1 \
  || die "debootstrap failed, see $ROOT.debootstrap.log"

mount -t proc proc "$ROOT/proc"
mount -t sysfs sysfs "$ROOT/sys"
mount --bind /dev "$ROOT/dev"
mount --make-rslave "$ROOT/dev"
mount --bind /dev/pts "$ROOT/dev/pts"
mkdir -p "$ROOT/dev/shm"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$ROOT/dev/shm"
cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
echo "127.0.1.1 $(hostname)" >>"$ROOT/etc/hosts"
# A chroot has no init: services that packages would start are not started.
printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"
chmod 755 "$ROOT/usr/sbin/policy-rc.d"

in_root() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
as_user() { chroot "$ROOT" runuser -l "$NEWUSER" -c "$1"; }

log "installing git and sudo"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends git sudo >/dev/null
log "packages in the fresh system: $(in_root dpkg-query -W -f='${Package}\n' | wc -l)"

in_root useradd -m -s /bin/bash "$NEWUSER"
echo "$NEWUSER ALL=(ALL) NOPASSWD:ALL" >"$ROOT/etc/sudoers.d/$NEWUSER"
chmod 440 "$ROOT/etc/sudoers.d/$NEWUSER"

# The repository is copied in as a bare clone of the one branch, owned by the new user.
git clone -q --bare --single-branch --branch "$BRANCH" "$REPO" "$ROOT/srv/orvalen.git"
chown -R "$(in_root id -u "$NEWUSER"):$(in_root id -g "$NEWUSER")" "$ROOT/srv/orvalen.git"
as_user "git clone -q --branch '$BRANCH' /srv/orvalen.git '$CLONE'"
log "cloned $(as_user "git -C '$CLONE' log -1 --format='%h %s'")"

results=()
run_step() {
  local name="$1" cmd="$2" t0 rc
  t0=$(date +%s)
  log "running $name as $NEWUSER"
  set +e
  as_user "cd '$CLONE' && $cmd"
  rc=$?
  set -e
  local took=$(($(date +%s) - t0))
  if ((rc == 0)); then results+=("PASS $name (${took} s)"); else results+=("FAIL $name (exit $rc, ${took} s)"); fi
  log "$name: exit $rc after ${took} s"
  return 0
}
run_step ./scripts/run-viewer.sh ./scripts/run-viewer.sh
run_step ./scripts/test.sh ./scripts/test.sh

SHOT="$ROOT$CLONE/build/screenshot.png"
log "summary after $(($(date +%s) - START)) s:"
for r in "${results[@]}"; do log "  $r"; done
if [[ -s "$SHOT" ]]; then log "  screenshot: $SHOT"; else log "  no screenshot at $SHOT"; fi
for r in "${results[@]}"; do [[ $r == PASS* ]] || exit 1; done
[[ -s "$SHOT" ]] || exit 1
log "both README commands pass on a fresh Debian 12"
}

main "$@"
