#!/usr/bin/env bash
# Builds TirvaActivator.exe and opens it under Wine: on the user's display when DISPLAY is set,
# otherwise on a virtual one. Saves a screenshot to build/screenshot.png, prints its path and
# closes the program. Quiet on success; a failing step shows its log.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
"$repo/scripts/install-deps.sh"

logdir="$repo/build/logs"
mkdir -p "$logdir"
quiet() {
  local name="$1"; shift
  if ! "$@" >"$logdir/$name.log" 2>&1; then
    echo "FAILED: $name ($*)" >&2
    tail -n 80 "$logdir/$name.log" >&2
    exit 1
  fi
}
quiet configure-windows cmake --preset windows
quiet build-run cmake --build --preset windows --target TirvaActivator

# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
if [ -n "${DISPLAY:-}" ]; then export TA_USE_DISPLAY=1; fi
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  ta_wine_down
}
trap cleanup EXIT
quiet wine-up ta_wine_up

"$WINE" "$repo/build/windows/TirvaActivator.exe" >"$logdir/run.log" 2>&1 </dev/null &
app_pid=$!
sleep 3
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "FAILED: TirvaActivator.exe ended early" >&2
  cat "$logdir/run.log" >&2
  exit 1
fi
quiet screenshot import -display "$DISPLAY" -window root "$repo/build/screenshot.png"
echo "$repo/build/screenshot.png"
