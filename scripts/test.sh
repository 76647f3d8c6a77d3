#!/usr/bin/env bash
# Builds everything and runs every test: the portable core natively (ASan+UBSan, then TSan for
# the concurrency tests, then the parsers under libFuzzer), the release built twice and compared
# byte for byte (packaging/check_reproducible.sh, counted as one test), and every test program
# under Wine with Xvfb. Exits non-zero on failure.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
"$repo/scripts/install-deps.sh"

# shellcheck source=scripts/quiet.sh
source "$repo/scripts/quiet.sh"

for preset in native native-tsan windows; do
  quiet "configure-$preset" cmake --preset "$preset"
  quiet "build-$preset" cmake --build --preset "$preset"
done

quiet test-native ctest --preset native
quiet test-native-tsan ctest --preset native-tsan

# The portable parsers under libFuzzer (clang): every target for a bounded time from its seeds,
# after replaying its saved regressions; any crash, broken invariant, leak or hang fails.
quiet configure-fuzz cmake --preset fuzz
quiet build-fuzz cmake --build --preset fuzz
quiet fuzz "$repo/fuzz/run.sh" -t 25 -b "$repo/build/fuzz"

status=0
# The release, built twice from scratch in two folders: the same program and archive both times.
release_status=0
"$repo/packaging/check_reproducible.sh" >"$logdir/release-reproducible.log" 2>&1 ||
  release_status=$?
if [ $release_status -ne 0 ]; then
  echo "FAILED: release-reproducible" >&2
  cat "$logdir/release-reproducible.log" >&2
  status=1
fi

# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
trap ta_wine_down EXIT
ta_wine_up
windows_status=0
ctest --preset windows >"$logdir/test-windows.log" 2>&1 || windows_status=$?
if [ $windows_status -ne 0 ]; then
  cat "$logdir/test-windows.log" >&2
  status=1
fi

# One closing line for the whole run.
total_passed=0; total_failed=0
for f in "$logdir"/test-native.log "$logdir"/test-native-tsan.log "$logdir"/test-windows.log; do
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$f" | tail -n 1 || true)
  [ -n "$line" ] || { status=1; continue; }
  n_failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  n_all=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  total_failed=$((total_failed + n_failed)); total_passed=$((total_passed + n_all - n_failed))
done
if [ $release_status -eq 0 ]; then
  total_passed=$((total_passed + 1))
else
  total_failed=$((total_failed + 1))
fi
echo "$total_passed passed, $total_failed failed"
exit $status
