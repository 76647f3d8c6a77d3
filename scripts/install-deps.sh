#!/usr/bin/env bash
# Installs the Debian packages the build, the Wine test bed and the tools need.
# Idempotent and quiet: does nothing when everything is present.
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
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
