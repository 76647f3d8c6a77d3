#!/usr/bin/env bash
# Builds the program and opens it under Wine.
#
#   scripts/run.sh            TirvaActivatorSim.exe against the simulated head unit and services
#   scripts/run.sh --shipped  TirvaActivator.exe, which talks to the real services
#
# The simulation: the simulated services run on 127.0.0.1:TA_SIM_PORT (the build's setting) for
# as long as the window is open. The program fetches its adb, the simulated one, from them on
# its first run (an adb already in its private folder stays as it is). The unit is described
# by sim_unit.conf in that private folder, written with defaults only when there is none.
#
# On the user's display when DISPLAY is set (the simulation then runs until the window is
# closed), otherwise on a virtual one: a screenshot is saved to build/screenshot.png, its path
# printed and the program closed. Quiet on success; a failing step shows its log.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

mode=sim
case "${1:-}" in
  "") ;;
  --shipped) mode=shipped ;;
  *) echo "usage: $0 [--shipped]" >&2; exit 2 ;;
esac

"$repo/scripts/install-deps.sh"

# shellcheck source=scripts/quiet.sh
source "$repo/scripts/quiet.sh"
quiet configure-windows cmake --preset windows
if [ "$mode" = shipped ]; then
  quiet build-run cmake --build --preset windows --target TirvaActivator
  program="$repo/build/windows/TirvaActivator.exe"
else
  quiet build-run cmake --build --preset windows --target TirvaActivatorSim sim_adb
  program="$repo/build/windows/TirvaActivatorSim.exe"
  port="$(sed -n 's/^TA_SIM_PORT:[A-Z]*=//p' "$repo/build/windows/CMakeCache.txt")"
fi

# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
if [ -n "${DISPLAY:-}" ]; then export TA_USE_DISPLAY=1; fi
app_pid=""
sim_started=""
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_started" ]; then "$repo/sim/simctl.sh" stop "$port" || true; fi
  ta_wine_down
}
trap cleanup EXIT
quiet wine-up ta_wine_up

if [ "$mode" = sim ]; then
  quiet sim-start "$repo/sim/simctl.sh" start "$port" "$repo/build/windows/sim_adb.exe"
  sim_started=1
  # The program's private folder, in the Wine user's temporary directory.
  temp_win="$("$WINE" cmd /c echo %TEMP% 2>/dev/null </dev/null | tr -d '\r')"
  temp_unix="$("$WINE" winepath -u "$temp_win" 2>/dev/null </dev/null)"
  # Its name comes from the build (cmake/version.h.in).
  folder="$(sed -n 's/^#define TA_PRIVATE_FOLDER_NAME "\(.*\)"$/\1/p' \
              "$repo/build/windows/generated/platform/version.h")"
  private="$temp_unix/$folder"
  if [ -z "$temp_win" ] || [ -z "$temp_unix" ] || [ -z "$folder" ]; then
    echo "FAILED: cannot find the program's private folder in Wine's temporary directory" >&2
    exit 1
  fi
  mkdir -p "$private"
  if [ ! -f "$private/sim_unit.conf" ]; then
    cat >"$private/sim_unit.conf" <<'EOF'
# The simulated head unit (see sim/adb_sim/sim_unit.h). Edit and press Connect again.
# devices=one|two|none|unauthorized|offline
devices=one
serial=R58N12ABCDE
android_id=0123456789abcdef
# hang=devices|android_id|install|uninstall|shell
# fail=install|uninstall|shell
EOF
  fi
fi

"$WINE" "$program" >"$logdir/run.log" 2>&1 </dev/null &
app_pid=$!

if [ "$mode" = sim ] && [ "${TA_USE_DISPLAY:-0}" = 1 ]; then
  # The user's own window: the simulation runs until it is closed.
  wait "$app_pid" || true
  app_pid=""
  exit 0
fi

sleep 3
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "FAILED: $(basename "$program") ended early" >&2
  cat "$logdir/run.log" >&2
  exit 1
fi
quiet screenshot import -display "$DISPLAY" -window root "$repo/build/screenshot.png"
echo "$repo/build/screenshot.png"
