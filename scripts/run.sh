#!/usr/bin/env bash
# Builds the program and runs it under Wine.
#
#   scripts/run.sh            TirvaActivatorSim.exe against the simulated head unit and services
#   scripts/run.sh --shipped  TirvaActivator.exe, which talks to the real services
#
# The simulation: the simulated services run on 127.0.0.1:TA_SIM_PORT (the build's setting) for
# as long as the program runs. The program fetches its adb from them on its first run: in the
# journey a relay to Google's real adb (Debian's adb, run by sim/adb_bench.py with a server port
# of its own, TA_ADB_SERVER_PORT) and a simulated unit on adb's wire protocol; on the user's
# display the simulated adb (sim/adb_sim), which sim_unit.conf configures.
#
# Without a display (the default): the whole journey runs on a virtual display, driven from
# outside as a user would go through it: first-run provisioning of adb, Connect, Install with
# its component downloads, a switch to Deutsch, Remove. The activity log is printed as it grows
# and the window is saved after each stage as build/screens/NN-stage.png. Exits 0 only when the
# journey completed; otherwise the window as it was is build/screens/99-stopped.png. With --shipped a screenshot of the idle window is saved instead
# (build/screenshot.png).
#
# On the user's display when TA_USE_DISPLAY=1 and DISPLAY is set: the window opens for the user
# to click, and the simulation runs until it is closed. Its private folder is Wine's
# %TEMP%\TirvaActivator_v1.6, where sim_unit.conf (written with defaults when there is none)
# describes the unit.
#
# Quiet on success apart from the journey; a failing step shows its log.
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
on_display=""
if [ "${TA_USE_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then on_display=1; fi

build="$repo/build/windows"
# TA_SIM_PORT in the environment moves the simulated services to another port.
quiet configure-windows cmake --preset windows ${TA_SIM_PORT:+-DTA_SIM_PORT="$TA_SIM_PORT"}
if [ "$mode" = shipped ]; then
  quiet build-run cmake --build --preset windows --target TirvaActivator
  program="$build/TirvaActivator.exe"
else
  targets=(TirvaActivatorSim sim_adb)
  [ -n "$on_display" ] || targets+=(ta_show_journey adb_relay)
  quiet build-run cmake --build --preset windows --target "${targets[@]}"
  program="$build/TirvaActivatorSim.exe"
  port="$(sed -n 's/^TA_SIM_PORT:[A-Z]*=//p' "$build/CMakeCache.txt")"
  relay_port="$(sed -n 's/^TA_ADB_RELAY_PORT:[A-Z]*=//p' "$build/CMakeCache.txt")"
  adb_port="$(sed -n 's/^TA_ADB_SERVER_PORT:[A-Z]*=//p' "$build/CMakeCache.txt")"
fi
bench_state="$repo/build/adb-bench-run"

# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
app_pid=""
sim_started=""
bench_started=""
cleanup() {
  if [ -n "$bench_started" ]; then "$repo/sim/adb_benchctl.sh" stop "$bench_state" || true; fi
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_started" ]; then "$repo/sim/simctl.sh" stop "$port" || true; fi
  ta_wine_down
}
trap cleanup EXIT
quiet wine-up ta_wine_up

if [ "$mode" = sim ] && [ -z "$on_display" ]; then
  # The Platform-Tools download carries the relay as its adb.exe; Google's adb behind it.
  quiet sim-start "$repo/sim/simctl.sh" start "$port" "$build/adb_relay.exe"
  sim_started=1
  quiet adb-bench-start "$repo/sim/adb_benchctl.sh" start "$relay_port" "$adb_port" "$bench_state"
  bench_started=1
  export TA_ADB_RELAY_PORT="$relay_port"
elif [ "$mode" = sim ]; then
  quiet sim-start "$repo/sim/simctl.sh" start "$port" "$build/sim_adb.exe"
  sim_started=1
fi

if [ "$mode" = sim ] && [ -z "$on_display" ]; then
  # The journey, with a private folder of its own: every run is a first run.
  screens="$repo/build/screens"
  rm -rf "$screens"
  mkdir -p "$screens"
  echo "The simulated journey: $(basename "$program") with Google's adb, against a simulated head unit and services"
  set +e
  "$WINE" "$build/ta_show_journey.exe" "$program" "$screens" \
    </dev/null 2>"$logdir/journey.log" |
    while IFS= read -r line; do
      case "$line" in
        "screenshot "*)
          name="${line##*\\}"
          name="${name%.bmp}"
          if convert "$screens/$name.bmp" -strip "$screens/$name.png" 2>>"$logdir/journey.log"; then
            rm -f "$screens/$name.bmp"
            echo "  -> build/screens/$name.png"
          else
            echo "  (cannot convert $screens/$name.bmp)"
          fi
          ;;
        *) printf '%s\n' "$line" ;;
      esac
    done
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "FAILED: the journey did not complete (exit $status); the log is above" >&2
    cat "$logdir/journey.log" >&2
    echo "the simulated services' log: $repo/build/sim/sim-$port.log" >&2
    tail -n 20 "$repo/build/sim/sim-$port.log" >&2 || true
    exit 1
  fi
  echo
  echo "Screenshots of each stage in $screens:"
  ls -1 "$screens"/*.png
  exit 0
fi

if [ "$mode" = sim ]; then
  # The program's private folder, in the Wine user's temporary directory.
  temp_win="$("$WINE" cmd /c echo %TEMP% 2>/dev/null </dev/null | tr -d '\r')"
  temp_unix="$("$WINE" winepath -u "$temp_win" 2>/dev/null </dev/null)"
  # Its name comes from the build (cmake/version.h.in).
  folder="$(sed -n 's/^#define TA_PRIVATE_FOLDER_NAME "\(.*\)"$/\1/p' \
              "$repo/build/windows/include/platform/platform/version.h")"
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

if [ -n "$on_display" ]; then
  # The user's own window: the program (and the simulation) runs until it is closed.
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
