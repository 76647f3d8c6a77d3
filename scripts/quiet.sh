# Sourced by the scripts. `quiet NAME COMMAND...` runs one step with its output in
# build/logs/NAME.log and shows the end of that log only when the step fails.
logdir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/logs"
mkdir -p "$logdir"

quiet() {
  local name="$1"; shift
  if ! "$@" >"$logdir/$name.log" 2>&1; then
    echo "FAILED: $name ($*)" >&2
    tail -n 80 "$logdir/$name.log" >&2
    exit 1
  fi
}
