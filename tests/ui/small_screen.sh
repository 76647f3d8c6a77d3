#!/usr/bin/env bash
# The window on a small screen at large scales: runs the tests of its size and fit against the
# program on a 1280 x 720 screen of its own at each DPI given, and saves a picture of the window
# (with a typical session's content, from the preview program) at each one.
#
# Wine 8 takes the DPI from HKCU\Control Panel\Desktop\LogPixels (measured; the value under
# HKLM\...\Hardware Profiles\Current\Software\Fonts is not needed): each process reads it when it
# starts, but the monitors' DPI, which a window of another process is measured and moved with,
# is read once by the prefix's desktop process. So after each change the prefix's wineserver is
# restarted; otherwise a test moving the window from outside gets its sizes scaled by the ratio
# of the old DPI to the new one. The value belongs to a Wine prefix, so the runs use a prefix of
# their own, kept in the build folder, and no other test's prefix changes. Wine has one DPI for
# every monitor; a window moved between monitors of different scales (WM_DPICHANGED) is tested
# inside the process (tests/ui/main_window_test.cpp).
#
# Usage: small_screen.sh <ta_ui_tests.exe> <program.exe> <ta_window_preview.exe> <prefix folder>
#                        <pictures folder> <dpi>...
set -uo pipefail
tests="$1" program="$2" preview="$3" pictures="$5"
prefix="$(mkdir -p "$4" && cd "$4" && pwd)"  # Wine takes only an absolute path
shift 5
repo="$(cd "$(dirname "$0")/../.." && pwd)"

export WINEPREFIX="$prefix"
# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"

# A screen of its own, on a display number that Xvfb picks among the free ones.
number_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$number_file" ] && break
  sleep 0.05
done
number="$(tr -dc 0-9 <"$number_file")"
rm -f "$number_file"
if [ -z "$number" ]; then
  echo "Xvfb did not start" >&2
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
export TA_DISPLAY="$number" TA_USE_DISPLAY=0
ta_wine_up
ta_started_xvfb_pid="$xvfb_pid"  # ta_wine_down stops it with the prefix's wineserver
trap ta_wine_down EXIT
trap 'exit 1' INT TERM  # a time-out of the test run stops them too

mkdir -p "$pictures"
status=0
for dpi in "$@"; do
  echo "== $dpi DPI on a 1280 x 720 screen"
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1 </dev/null
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w
  ta_wine_up
  TA_EXPECT_DPI="$dpi" "$WINE" "$tests" "$program" \
    --gtest_filter='*FitsTheWorkArea*:*KeepsItsMinimumSize*' </dev/null || status=1

  # The picture: the preview's window once it is on the screen and has drawn.
  "$WINE" "$preview" >/dev/null 2>&1 </dev/null &
  shown=$!
  for _ in $(seq 1 200); do
    xwininfo -display ":$number" -root -tree 2>/dev/null | grep -q 'Activator' && break
    sleep 0.05
  done
  sleep 1
  import -display ":$number" -window root "$pictures/small-screen-$dpi-dpi.png" &&
    echo "picture: $pictures/small-screen-$dpi-dpi.png"
  kill "$shown" 2>/dev/null
  wait "$shown" 2>/dev/null
done
exit $status
