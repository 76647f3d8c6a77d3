#!/usr/bin/env bash
# Builds the shipped program and makes the release archive
#
#   build/dist/TirvaActivator-<version>-win64.zip   (the version is the CMake project's)
#
# holding TirvaActivator.exe (the real service addresses), README.txt for users,
# THIRD-PARTY-NOTICES.txt (the licence texts of everything linked into the program, checked
# against the linker map: packaging/notices.py), BUILD-INFO.txt (the source commit and the
# versions of the tools and libraries that built it: packaging/build_info.sh) and SHA256SUMS of
# those four. Beside it, <zip>.sha256. Prints the archive's path as its last line.
#
#   scripts/package.sh [--build-dir DIR] [--dist-dir DIR]
#
# Reproducible: the same commit gives the same bytes in any folder at any time. The program is
# linked without a time stamp and compiled without folder names; the archive's entries carry
# the time SOURCE_DATE_EPOCH, by default the commit's time. The build folder is made afresh each
# time: a reused CMake cache could carry settings of another build (the time-marks one, say).
# SOURCE_COMMIT names the commit in BUILD-INFO.txt; by default the checked-out one, marked when
# the working tree differs from it.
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

if [ -z "${SOURCE_COMMIT:-}" ]; then
  if ! SOURCE_COMMIT="$("$repo/packaging/source_commit.sh" "$repo" 2>/dev/null)"; then
    echo "FAILED: no commit to name in BUILD-INFO.txt; set SOURCE_COMMIT" >&2
    exit 1
  fi
fi

# A fresh build folder. Only one that CMake made (or none) is removed.
if [ -e "$build" ] && [ -n "$(ls -A "$build")" ] && [ ! -f "$build/CMakeCache.txt" ]; then
  echo "FAILED: $build is no CMake build folder; not removing it" >&2
  exit 1
fi
rm -rf "$build"

# The shipped addresses are the project's defaults.
quiet release-configure cmake --preset windows -B "$build" -DCMAKE_BUILD_TYPE=Release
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
"$repo/packaging/build_info.sh" "$version" "$SOURCE_COMMIT" "$build" | sed -e 's/$/\r/' \
  >"$stage/BUILD-INFO.txt"
files=(TirvaActivator.exe README.txt THIRD-PARTY-NOTICES.txt BUILD-INFO.txt)
(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)

zip="$dist/TirvaActivator-$version-win64.zip"
python3 "$repo/packaging/make_zip.py" "$zip" "${files[@]/#/$stage/}" "$stage/SHA256SUMS"
(cd "$dist" && sha256sum "$(basename "$zip")" >"$(basename "$zip").sha256")
echo "sha256 $(cut -d' ' -f1 "$zip.sha256")"
echo "$zip"
