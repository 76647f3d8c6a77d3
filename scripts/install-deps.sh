#!/usr/bin/env bash
# Installs the Debian packages the build, the Wine test bed and the tools need.
# Idempotent and quiet: does nothing when everything is present.
#
# Installing needs root: run as root, or as a user whom sudo lets run apt-get (without a
# password, or with one typed at the terminal). Without either it installs nothing and says
# what to run.
#
# When another program holds the package manager's lock (an unattended upgrade, another
# apt-get), it says once which lock and which process, and waits for it: up to TA_APT_LOCK_WAIT
# seconds in all (default 600), then gives up with the holder's name. apt-get waits for dpkg's
# lock (/var/lib/dpkg/lock-frontend) itself (DPkg::Lock::Timeout); the package lists' lock that
# `apt-get update` takes (/var/lib/apt/lists/lock) it does not wait for, so that call is
# repeated until the lock is free.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config zlib1g-dev
  g++ g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  nlohmann-json3-dev libgtest-dev libbenchmark-dev
  wine64 xvfb xauth imagemagick x11-utils
  fonts-dejavu-core fonts-noto-core fonts-wqy-microhei
  clang-14 clang-tools-14 libfuzzer-14-dev libclang-rt-14-dev
  hyperfine python3 openssl ca-certificates zip unzip
  # Google's adb for Linux (AOSP 29): the end-to-end tests run it through sim/adb_bench.py
  adb
  # Authenticode signing of the release (packaging/sign.sh)
  osslsigncode
  # Debian 13's adb 34 beside it (scripts/fetch-adb34.sh, which sets its loader and library path)
  patchelf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

refuse() {
  echo "FAILED: these Debian packages are missing: ${missing[*]}" >&2
  echo "  Installing them needs root, and $1. Run as root:" >&2
  echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  echo "  then run this again." >&2
  exit 1
}
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    refuse "this user ($(id -un)) is not root and there is no sudo"
  elif sudo -n true 2>/dev/null; then
    echo "not root: installing through sudo" >&2
  elif [ -t 0 ]; then
    echo "not root: installing through sudo, which asks for your password" >&2
    sudo -v || refuse "sudo did not let this user ($(id -un)) in"
  else
    refuse "sudo wants a password for this user ($(id -un)) and there is no terminal to ask it on"
  fi
  as_root=(sudo)
fi

wait_limit="${TA_APT_LOCK_WAIT:-600}"
deadline=$((SECONDS + wait_limit))
said_waiting=" "
# `waiting LOCK HOLDER`: says once for each lock that the run waits for it, and whose it is.
waiting() {
  [[ "$said_waiting" != *" $1 "* ]] || return 0
  said_waiting+="$1 "
  echo "waiting for the package manager's lock $1, held by $2 (up to $wait_limit s in all)" >&2
}
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
gave_up() {
  echo "FAILED: $1 is still held by $2 after $wait_limit s; try again when it is done" >&2
  exit 1
}
apt() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q \
    -o DPkg::Lock::Timeout="$((deadline > SECONDS ? deadline - SECONDS : 0))" "$@"
}
# apt-get's words for a lock held by another process, e.g. "Could not get lock
# /var/lib/dpkg/lock-frontend. It is held by process 12143 (python3)".
held_lock() { sed -n 's/.*Could not get lock \([^ ]*\)\. It is held by \(process [0-9]* ([^)]*)\).*/\1 \2/p' | head -n 1; }

echo "installing: ${missing[*]}" >&2
# The package lists; a held lock makes apt-get update fail at once, so it is asked again.
while ! apt update >"$log" 2>&1; do
  held="$(grep '^E: ' "$log" | held_lock)"
  if [ -z "$held" ]; then
    echo "FAILED: apt-get update:" >&2
    sed 's/^/  /' "$log" >&2
    exit 1
  fi
  [ "$SECONDS" -lt "$deadline" ] || gave_up "${held%% *}" "${held#* }"
  waiting "${held%% *}" "${held#* }"
  sleep 2
done
# The installation: apt-get waits for dpkg's lock itself and says so on each tick of its wait
# ("Waiting for cache lock: Could not get lock ..."); the first such line is passed on.
: >"$log"
set +e
apt install -y --no-install-recommends "${missing[@]}" 2>&1 | tr '\r' '\n' |
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    case "$line" in
      "Waiting for cache lock: "*)
        held="$(held_lock <<<"$line")"
        [ -z "$held" ] || waiting "${held%% *}" "${held#* }"
        ;;
    esac
  done
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  # A wait that ran out: "E: Unable to acquire the dpkg frontend lock (...)", after the ticks.
  held=""
  if grep -q '^E: .*lock' "$log"; then held="$(grep 'Could not get lock' "$log" | tail -n 1 | held_lock)"; fi
  if [ -n "$held" ]; then gave_up "${held%% *}" "${held#* }"; fi
  echo "FAILED: apt-get install ${missing[*]}:" >&2
  sed 's/^/  /' "$log" >&2
  exit 1
fi
