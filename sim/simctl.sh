#!/usr/bin/env bash
# Starts and stops the simulated services (sim/service.py) in the background.
#
#   sim/simctl.sh start <port> <path of sim_adb.exe>   (re)starts the service on 127.0.0.1:<port>
#   sim/simctl.sh stop <port>                         stops the one this script started there
#
# The service keeps no terminal of the caller's: its input is /dev/null and its output goes to
# a log file, so a caller waiting for end-of-file (CTest, a pipe) is never held up by it. Its
# process id, port and log live in $TA_SIM_STATE_DIR (default <repo>/build/sim), one set per
# port. `start` returns once the port answers. Quiet on success.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
state_dir="${TA_SIM_STATE_DIR:-$here/../build/sim}"

usage() {
  echo "usage: $0 start <port> <sim_adb.exe> | stop <port>" >&2
  exit 2
}

# True when <pid> is alive and is our service (guards against a reused process id).
is_our_service() {
  local pid="$1"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "service.py"
}

port_answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop() {
  local port="$1" pidfile="$state_dir/sim-$1.pid" pid
  [ -f "$pidfile" ] || return 0
  pid="$(cat "$pidfile")"
  if is_our_service "$pid"; then
    kill "$pid" 2>/dev/null || true
    # An ended process may linger as a zombie until reaped; it has no command line then.
    for _ in $(seq 1 50); do
      is_our_service "$pid" || break
      sleep 0.1
    done
    if is_our_service "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
  fi
  rm -f "$pidfile" "$state_dir/sim-$port.port"
}

start() {
  local port="$1" adb="$2"
  local pidfile="$state_dir/sim-$port.pid" portfile="$state_dir/sim-$port.port"
  local log="$state_dir/sim-$port.log"
  [ -f "$adb" ] || { echo "simctl: no simulated adb at $adb" >&2; exit 1; }
  mkdir -p "$state_dir"
  stop "$port"
  if port_answers "$port"; then
    echo "simctl: port $port is already in use by another program" >&2
    exit 1
  fi
  python3 "$here/service.py" --port "$port" --adb "$adb" --port-file "$portfile" \
    </dev/null >"$log" 2>&1 &
  local pid=$!
  echo "$pid" >"$pidfile"
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$pidfile"
      echo "simctl: the simulated service ended at start:" >&2
      cat "$log" >&2
      exit 1
    fi
    if [ -f "$portfile" ] && port_answers "$port"; then return 0; fi
    sleep 0.1
  done
  echo "simctl: the simulated service did not answer on port $port within 10 s" >&2
  stop "$port"
  exit 1
}

case "${1:-}" in
  start) [ $# -eq 3 ] || usage; start "$2" "$3" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac
