#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a bounded time each, starting from its seed
# corpus and replaying its saved regressions first. Fails on any crash, broken invariant, leak,
# hang (-timeout) or memory blow-up (-rss_limit_mb).
#   fuzz/run.sh [-t SECONDS] [-b BUILD_DIR] [TARGET...]
# New corpus entries and crash inputs go to BUILD_DIR/fuzz-work/<target>/, never to fuzz/.
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
seconds=25
build="$src/../build/fuzz"
while getopts "t:b:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(manifest devices format_id zip command_line)

status=0
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  mkdir -p "$work/corpus"
  dirs=("$work/corpus" "$src/corpus/$t")
  [ -d "$src/regressions/$t" ] && dirs+=("$src/regressions/$t")
  if "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/" "${dirs[@]}" >"$work/log" 2>&1; then
    echo "fuzz $t: ok, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" |
      grep -o '[0-9]*$') runs in ${seconds}s"
  else
    echo "fuzz $t: FAILED (log: $work/log)" >&2
    tail -n 40 "$work/log" >&2
    status=1
  fi
done
exit $status
