#!/usr/bin/env bash
# Mounts (or unmounts) a 1 MiB tmpfs for the full-disk tests. Mounting needs root; where it is
# not allowed the folder stays an ordinary one and the tests that need a small disk skip.
set -u
dir="$2"
case "$1" in
  up)
    mkdir -p "$dir"
    mountpoint -q "$dir" || mount -t tmpfs -o size=1m tmpfs "$dir" 2>/dev/null || true
    ;;
  down)
    if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || umount -l "$dir" || true; fi
    ;;
esac
exit 0
