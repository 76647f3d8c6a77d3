#!/usr/bin/env bash
# Builds the benchmarks and prints every figure beside its floor and its goal.
# Timings only inform: this script fails when a benchmark cannot build or run, never on a time.
#
#   bench/run.sh            everything (about two minutes on an idle 2-core machine)
#   bench/run.sh --quick    fewer rounds and a smaller download
#
# Build folders: build/bench-win (Windows, release), build/bench-marks (the program alone, built
# with start-up time marks, TA_TIME_MARKS) and build/bench-native (the portable core, release,
# without sanitizers). Wine runs in the prefix and display of scripts/wine-env.sh
# (WINEPREFIX, TA_DISPLAY), which it starts and stops.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

rounds=7; startup_rounds=11; calls=200; mib=256; flood_rounds=3
if [ "${1:-}" = --quick ]; then rounds=3; startup_rounds=3; calls=50; mib=64; flood_rounds=1; fi

"$repo/scripts/install-deps.sh"
# shellcheck source=scripts/quiet.sh
source "$repo/scripts/quiet.sh"

win="$repo/build/bench-win"
native="$repo/build/bench-native"
quiet bench-configure-win cmake --preset windows -B "$win"
quiet bench-build-win cmake --build "$win" -j2 --target TirvaActivator bench_bare_window bench_bare_window_manifest \
  bench_startup bench_window bench_download bench_extract bench_process bench_look bench_install sim_adb
marks="$repo/build/bench-marks"
quiet bench-configure-marks cmake --preset windows -B "$marks" -DTA_TIME_MARKS=ON
quiet bench-build-marks cmake --build "$marks" -j2 --target TirvaActivator
quiet bench-configure-native cmake -S "$repo" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release
quiet bench-build-native cmake --build "$native" -j2 --target ta_core_bench

# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
trap ta_wine_down EXIT
quiet bench-wine-up ta_wine_up

out="$logdir/bench-rows.txt"
: >"$out"
run() {  # each program prints its details, and ROW lines for the table
  local name="$1"; shift
  echo "== $name" >>"$logdir/bench-details.log"
  (cd "$win" && "$WINE" "$@" </dev/null) >>"$logdir/bench-details.log" 2>&1 ||
    echo "ROW|$name: the benchmark failed (see build/logs/bench-details.log)|-|-|-|-|MISSED" >>"$out"
  grep -a '^ROW|' "$logdir/bench-details.log" | tr -d '\r' >"$out.all" || true
}
: >"$logdir/bench-details.log"
# The machine is shared: the load beside the figures says how quiet it was.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

exe="$win/TirvaActivator.exe"
size=$(stat -c %s "$exe")
# The DLLs it imports that are not Windows' own (the list is cmake/imports.cmake).
imports=$(cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAMS="$exe" \
            -P "$repo/tests/dll_planting/check_imports.cmake" 2>&1 |
          sed -n 's/.* imports \(.*\), which is not a system DLL$/\1/p' | tr '\n' ' ' | sed 's/ $//' || true)
size_ok=MISSED
[ "$size" -le $((3 * 1024 * 1024 / 2)) ] && [ -z "$imports" ] && size_ok=met
echo "ROW|executable size (imports only system DLLs${imports:+; also: $imports})|$(awk -v s="$size" 'BEGIN{printf "%.2f MiB", s/1048576}')|-|-|<= 1.5 MiB, self-contained|$size_ok" >"$logdir/bench-size.txt"

run startup bench_startup.exe "$exe" "$startup_rounds" "$marks/TirvaActivator.exe"
run window-flood bench_window.exe flood "$flood_rounds"
run window-lang bench_window.exe lang "$rounds"
run download bench_download.exe "$mib" $((rounds > 5 ? 5 : rounds))
run extract bench_extract.exe "$rounds"
run process bench_process.exe "$calls"
# Connect that finds nothing, with and without the look at the system; its device nodes are
# written into the prefix's registry for the run and removed after it.
run look bench_look.exe $((rounds * 3))
run window-responsive bench_window.exe responsive "$mib"

# The whole Install through the window and Google's real adb: the simulated services and the
# real-adb bench (relay, units, adb's server on a port of its own) run for it alone.
cache() { sed -n "s/^$1:STRING=//p" "$win/CMakeCache.txt"; }
sim_port=$(cache TA_SIM_PORT); relay_port=$(cache TA_ADB_RELAY_PORT)
export TA_SIM_STATE_DIR="$win/sim" TA_ADB_RELAY_PORT="$relay_port"
stop_install_services() {
  bash "$repo/sim/adb_benchctl.sh" stop "$win/adb-bench" || true
  bash "$repo/sim/simctl.sh" stop "$sim_port" || true
}
trap 'stop_install_services; ta_wine_down' EXIT
quiet bench-sim-start bash "$repo/sim/simctl.sh" start "$sim_port" "$win/sim_adb.exe"
quiet bench-adb-start bash "$repo/sim/adb_benchctl.sh" start "$relay_port" "$(cache TA_ADB_SERVER_PORT)" "$win/adb-bench"
run install bench_install.exe "$win/TirvaActivatorSim.exe" "$win/adb_relay.exe" $((rounds > 5 ? 9 : 3))
stop_install_services
trap ta_wine_down EXIT

"$native/ta_core_bench" --benchmark_min_time=0.2 >"$logdir/bench-core.log" 2>&1 ||
  echo "ROW|core benchmarks: failed (see build/logs/bench-core.log)|-|-|-|-|MISSED" >>"$out"

{
  echo "what|subject|floor|figure|goal|verdict"
  echo "---|---|---|---|---|---"
  cut -d'|' -f2- "$logdir/bench-size.txt"
  cut -d'|' -f2- "$out.all"
  cut -d'|' -f2- "$out"
} | column -t -s'|'
echo "Load average (1, 5, 15 min): $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo
echo "Start-up (time marks of the program built with them, and of the floors):"
sed -n '/^== startup/,/^== /p' "$logdir/bench-details.log" | tr -d '\r' | grep -v '^==' | grep -v '^ROW|' || true
echo
echo "Portable core (Google Benchmark, native release build):"
grep -E '^BM_' "$logdir/bench-core.log" || true
echo "Details: $logdir/bench-details.log"
