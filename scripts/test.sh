#!/usr/bin/env bash
# Builds everything and runs every test: the portable core natively (ASan+UBSan, then TSan for
# the concurrency tests, then the parsers under libFuzzer), every test program under Wine with
# Xvfb, the release built twice and compared byte for byte, unsigned and signed
# (packaging/check_reproducible.sh), the signing of the release with throw-away keys
# (tests/signing/check_signing.sh; each of these two counted as one test), and the format of
# every C++ file. Warnings in our own code fail the build. Every stage
# runs even when an earlier one failed; the run ends by naming the stages that failed, if any,
# and one closing line that counts the tests. Exits non-zero on any failure.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
"$repo/scripts/install-deps.sh" || exit 1
# Google's adb 34 for the journeys with a second real adb (into build/adb34; fetched, never
# installed; nothing to do when it is there).
"$repo/scripts/fetch-adb34.sh" || exit 1

# shellcheck source=scripts/quiet.sh
source "$repo/scripts/quiet.sh"

# `stage NAME COMMAND...`: one step, its output in build/logs/NAME.log; a failure shows the end
# of that log and is remembered, and the run goes on.
failed_stages=()
stage() {
  local name="$1"; shift
  if ! "$@" >"$logdir/$name.log" 2>&1; then
    echo "FAILED: $name ($*)" >&2
    tail -n 80 "$logdir/$name.log" >&2
    failed_stages+=("$name")
  fi
}

for preset in native native-tsan windows; do
  stage "configure-$preset" cmake --preset "$preset" -DTA_WERROR=ON
  stage "build-$preset" cmake --build --preset "$preset"
done

stage test-native ctest --preset native
stage test-native-tsan ctest --preset native-tsan

# The portable parsers under libFuzzer (clang): every target for a bounded time from its seeds,
# after replaying its saved regressions; any crash, broken invariant, leak or hang fails.
stage configure-fuzz cmake --preset fuzz -DTA_WERROR=ON
stage build-fuzz cmake --build --preset fuzz
stage fuzz "$repo/fuzz/run.sh" -t 25 -b "$repo/build/fuzz"

# Every C++ file as the checked-in .clang-format has it.
format_check() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
}
stage format format_check

# The release, built twice from scratch in two folders: the same program and archive both times,
# and, signed, the same but for the signatures.
stage release-reproducible "$repo/packaging/check_reproducible.sh"

# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
trap ta_wine_down EXIT
ta_wine_up
if ! ctest --preset windows >"$logdir/test-windows.log" 2>&1; then
  cat "$logdir/test-windows.log" >&2
  failed_stages+=(test-windows)
fi

# The release signed with throw-away keys; it signs a copy of the first release build above and
# starts the signed program on this Wine.
stage release-signing "$repo/tests/signing/check_signing.sh" "$repo/build/repro/a/src/build/release"

# One closing line for the whole run.
total_passed=0; total_failed=0
for f in "$logdir"/test-native.log "$logdir"/test-native-tsan.log "$logdir"/test-windows.log; do
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$f" 2>/dev/null |
         tail -n 1 || true)
  if [ -z "$line" ]; then
    # No tests ran there: the stage that should have run them failed already, or this one did.
    name=$(basename "$f" .log)
    [[ " ${failed_stages[*]} " == *" $name "* ]] || failed_stages+=("$name")
    continue
  fi
  n_failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  n_all=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  total_failed=$((total_failed + n_failed)); total_passed=$((total_passed + n_all - n_failed))
done
for name in release-reproducible release-signing; do
  if [[ " ${failed_stages[*]} " == *" $name "* ]]; then
    total_failed=$((total_failed + 1))
  else
    total_passed=$((total_passed + 1))
  fi
done
status=0
if [ ${#failed_stages[@]} -gt 0 ]; then
  echo "Stages that failed: ${failed_stages[*]}"
  status=1
fi
echo "$total_passed passed, $total_failed failed"
exit $status
