#!/usr/bin/env bash
# Fetches Google's adb 34 (Debian 13's `adb` package, AOSP 34.0.5) into a folder of the project's,
# for the tests that run against a second real adb beside Debian 12's adb 29. Nothing is installed
# and the system's apt sources are left alone: apt works from a private configuration whose
# sources list names only the system's own Debian archive with the suite trixie.
#
#   scripts/fetch-adb34.sh [folder]      (default: build/adb34 in the repository)
#
# The adb it leaves is <folder>/adb, with its interpreter and library path set (patchelf) to the
# libraries unpacked beside it. Idempotent: does nothing when that adb answers `adb version` with
# 34.0.5.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build/adb34}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
adb="$dir/adb"
want="34.0.5"

if [ -x "$adb" ] && "$adb" version 2>/dev/null | grep -q "^Version $want"; then exit 0; fi
command -v patchelf >/dev/null || { echo "FAILED: no patchelf (scripts/install-deps.sh)" >&2; exit 1; }

# The system's own Debian archive: the first URIs: line of its sources.
archive="$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)"
archive="${archive:-http://deb.debian.org/debian}"

apt_dir="$dir/apt"
rm -rf "$apt_dir" "$dir/root" "$dir/debs"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$dir/debs" "$dir/root"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive trixie main" >"$apt_dir/sources.list"
opts=(-q -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1")
echo "fetching adb $want (Debian trixie) into $dir" >&2
apt-get "${opts[@]}" update >"$dir/fetch.log" 2>&1 || { cat "$dir/fetch.log" >&2; exit 1; }
(cd "$dir/debs" && apt-get "${opts[@]}" download adb android-libbase android-libboringssl \
  android-libcutils android-liblog android-libziparchive libprotobuf32t64 libstdc++6 libgcc-s1 \
  libc6 libusb-1.0-0 libbrotli1 liblz4-1 libzstd1) >>"$dir/fetch.log" 2>&1 ||
  { cat "$dir/fetch.log" >&2; exit 1; }
for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/root"; done
lib="$dir/root/usr/lib/x86_64-linux-gnu"
cp "$dir/root/usr/lib/android-sdk/platform-tools/adb" "$adb.new"
patchelf --set-interpreter "$lib/ld-linux-x86-64.so.2" --set-rpath "$lib/android:$lib" "$adb.new"
mv "$adb.new" "$adb"
rm -rf "$apt_dir" "$dir/debs"
if ! "$adb" version | grep -q "^Version $want"; then
  echo "FAILED: $adb does not say version $want:" >&2
  "$adb" version >&2 || true
  exit 1
fi
