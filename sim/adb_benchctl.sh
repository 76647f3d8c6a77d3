#!/usr/bin/env bash
# Starts and stops the real-adb bench (sim/adb_bench.py: the relay for adb_relay.exe, the control
# port and the simulated units) in the background.
#
#   sim/adb_benchctl.sh start <relay port> <adb server port> <state dir> [<adb>]
#   sim/adb_benchctl.sh stop <state dir>
#
# <adb> is the Linux adb the bench runs (default: Debian's adb 29; scripts/fetch-adb34.sh leaves
# adb 34 in build/adb34/adb). `start` returns once both ports answer; `stop` ends adb's server on
# that port and the bench.
# The bench keeps no terminal of the caller's (input /dev/null, output to <state dir>/bench.log).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
default_adb=/usr/lib/android-sdk/platform-tools/adb

usage() {
  echo "usage: $0 start <relay port> <adb server port> <state dir> [<adb>] | stop <state dir>" >&2
  exit 2
}

is_our_bench() {
  local pid="$1"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "adb_bench.py"
}

port_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

stop() {
  local dir="$1" pid
  [ -f "$dir/bench.pid" ] || return 0
  pid="$(cat "$dir/bench.pid")"
  if is_our_bench "$pid"; then
    kill "$pid" 2>/dev/null || true  # the bench ends adb's server and its units first
    for _ in $(seq 1 100); do
      is_our_bench "$pid" || break
      sleep 0.1
    done
    if is_our_bench "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
  fi
  if [ -f "$dir/adb-port" ]; then
    ANDROID_ADB_SERVER_PORT="$(cat "$dir/adb-port")" HOME="$dir/home" TMPDIR="$dir" \
      "$(cat "$dir/adb-path" 2>/dev/null || echo "$default_adb")" kill-server \
      </dev/null >/dev/null 2>&1 || true
  fi
  rm -f "$dir/bench.pid" "$dir/adb-port" "$dir/adb-path"
}

start() {
  local relay="$1" adb_port="$2" dir="$3" adb="${4:-$default_adb}"
  [ -x "$adb" ] || { echo "adb_benchctl: no adb at $adb (scripts/install-deps.sh)" >&2; exit 1; }
  mkdir -p "$dir"
  stop "$dir"
  for p in "$relay" $((relay + 1)) "$adb_port"; do
    if port_answers "$p"; then
      echo "adb_benchctl: port $p is already in use by another program" >&2
      exit 1
    fi
  done
  rm -rf "$dir/units"
  echo "$adb_port" >"$dir/adb-port"
  echo "$adb" >"$dir/adb-path"
  rm -f "$dir/ready"
  python3 "$here/adb_bench.py" --relay-port "$relay" --adb-port "$adb_port" --state-dir "$dir" \
    --adb "$adb" --ready-file "$dir/ready" </dev/null >"$dir/bench.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/bench.pid"
  for _ in $(seq 1 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "adb_benchctl: the bench ended at start:" >&2
      cat "$dir/bench.log" >&2
      rm -f "$dir/bench.pid"
      exit 1
    fi
    if [ -f "$dir/ready" ] && port_answers "$relay" && port_answers $((relay + 1)); then return 0; fi
    sleep 0.1
  done
  echo "adb_benchctl: the bench did not answer within 20 s" >&2
  stop "$dir"
  exit 1
}

case "${1:-}" in
  start) [ $# -eq 4 ] || [ $# -eq 5 ] || usage; start "$2" "$3" "$4" "${5:-}" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac
