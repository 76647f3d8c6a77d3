#!/usr/bin/env bash
# Makes the README's picture of the window after an Install from the simulated journey
# (scripts/run.sh without a display): docs/window-after-install.png.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
# The journey runs on a virtual display even where the user has one.
TA_USE_DISPLAY=0 "$repo/scripts/run.sh" >&2
mkdir -p "$repo/docs"
cp "$repo/build/screens/03-installed.png" "$repo/docs/window-after-install.png"
echo "$repo/docs/window-after-install.png"
