#!/usr/bin/env bash
# Builds the shipped program and makes the release archive
#
#   build/dist/TirvaActivator-<version>-win64.zip   (the version is the CMake project's)
#
# holding TirvaActivator.exe (the real service addresses), README.txt for users,
# THIRD-PARTY-NOTICES.txt (the licence texts of everything linked into the program, checked
# against the linker map: packaging/notices.py) and SHA256SUMS. Beside it, <zip>.sha256.
# Prints the archive's path as its last line.
#
#   scripts/package.sh [--build-dir DIR] [--dist-dir DIR]
#
# Reproducible: the same commit gives the same bytes in any folder at any time. The program is
# linked without a time stamp and compiled without folder names; the archive's entries carry
# the time SOURCE_DATE_EPOCH, by default the commit's time.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

build="$repo/build/release"
dist="$repo/build/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build="$(realpath -m "$2")"; shift 2 ;;
    --dist-dir) dist="$(realpath -m "$2")"; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--dist-dir DIR]" >&2; exit 2 ;;
  esac
done

"$repo/scripts/install-deps.sh"
# shellcheck source=scripts/quiet.sh
source "$repo/scripts/quiet.sh"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$repo" log -1 --format=%ct 2>/dev/null || true)"
  if [ -z "$SOURCE_DATE_EPOCH" ]; then
    echo "FAILED: no commit to take the release's time from; set SOURCE_DATE_EPOCH" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C

# The shipped addresses are the project's defaults: any others left in the cache are dropped.
quiet release-configure cmake --preset windows -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -UMANIFEST_BASE_URL -UPLATFORM_TOOLS_BASE_URL
quiet release-build cmake --build "$build" --target TirvaActivator

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version="$(cache_value CMAKE_PROJECT_VERSION)"
manifest_url="$(cache_value MANIFEST_BASE_URL)"
exe="$build/TirvaActivator.exe"
if [ -z "$version" ] || [ ! -f "$exe" ]; then
  echo "FAILED: no version or no program in $build" >&2
  exit 1
fi
if ! grep -qaF "$manifest_url" "$exe"; then
  echo "FAILED: $exe does not hold the manifest service's address $manifest_url" >&2
  exit 1
fi
# The user readme names the program's private folder after the version.
if ! grep -qaF "TirvaActivator_v$version" "$exe"; then
  echo "FAILED: $exe does not keep adb in TirvaActivator_v$version, as README.txt says" >&2
  exit 1
fi

stage="$build/package"
rm -rf "$stage"
mkdir -p "$stage" "$dist"
cp "$exe" "$stage/TirvaActivator.exe"
# Texts for Windows: CRLF line ends.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$repo/packaging/README.txt" >"$stage/README.txt"
quiet release-notices python3 "$repo/packaging/notices.py" --map "$build/TirvaActivator.map" \
  --build "$build" --source "$repo" --out "$stage/THIRD-PARTY-NOTICES.txt"
(cd "$stage" && sha256sum TirvaActivator.exe README.txt THIRD-PARTY-NOTICES.txt >SHA256SUMS)

zip="$dist/TirvaActivator-$version-win64.zip"
python3 "$repo/packaging/make_zip.py" "$zip" "$stage/TirvaActivator.exe" "$stage/README.txt" \
  "$stage/THIRD-PARTY-NOTICES.txt" "$stage/SHA256SUMS"
(cd "$dist" && sha256sum "$(basename "$zip")" >"$(basename "$zip").sha256")
echo "sha256 $(cut -d' ' -f1 "$zip.sha256")"
echo "$zip"
