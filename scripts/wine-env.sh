# Sourced by the scripts that run Windows programs under Wine.
# Gives every run one Wine prefix and one X display of its own choosing:
#   WINEPREFIX   default: <repo>/build/wine
#   TA_DISPLAY   X display number for Xvfb, default 93
# After `ta_wine_up`, $WINE runs a Windows program and DISPLAY points at a live X server.
# `ta_wine_down` stops what ta_wine_up started (Xvfb and the prefix's wineserver).

ta_repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$ta_repo_root/build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
WINE="${WINE:-/usr/lib/wine/wine64}"
WINESERVER="${WINESERVER:-/usr/lib/wine/wineserver}"
ta_started_xvfb_pid=""

ta_wine_up() {
  # A real display is used when the caller asks for it (TA_USE_DISPLAY=1); otherwise Xvfb.
  if [ "${TA_USE_DISPLAY:-0}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
    local num="${TA_DISPLAY:-93}"
    export DISPLAY=":$num"
    if ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
      Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
      ta_started_xvfb_pid=$!
      for _ in $(seq 1 100); do
        xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break
        sleep 0.05
      done
    fi
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot --init >/dev/null 2>&1 </dev/null || true
    "$WINESERVER" -w
  fi
  # A persistent wineserver makes every later Windows process start in a fraction of a second.
  "$WINESERVER" -p >/dev/null 2>&1 </dev/null || true
  # A program that crashes ends at once, with a failing exit status (measured under Wine 8: 0.4 s).
  # By default Wine starts its debugger for it (AeDebug's Debugger, winedbg), which can keep a
  # test's output pipe, and so CTest, waiting for minutes. The debugger named here is none; Auto
  # stays 1, so no dialog asks either.
  if ! grep -qxF '"Debugger"=""' "$WINEPREFIX/system.reg" 2>/dev/null; then
    "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
      /t REG_SZ /d "" /f >/dev/null 2>&1 </dev/null || true
  fi
  # Start Wine's background services now, with no terminal or pipe of ours: a service started
  # by a test program would inherit its output pipe and keep CTest waiting for end-of-file.
  "$WINE" cmd /c exit >/dev/null 2>&1 </dev/null || true
}

ta_wine_down() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "$ta_started_xvfb_pid" ]; then
    kill "$ta_started_xvfb_pid" 2>/dev/null || true
    wait "$ta_started_xvfb_pid" 2>/dev/null || true
    ta_started_xvfb_pid=""
  fi
}
