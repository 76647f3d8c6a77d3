#!/usr/bin/env bash
# Builds the shipped program and makes the release archive
#
#   build/dist/TirvaActivator-<version>-win64.zip   (the version is the CMake project's)
#
# holding one folder, TirvaActivator-<version>/, with TirvaActivator.exe (the real service
# addresses), README.txt for users, THIRD-PARTY-NOTICES.txt (the program's own licence, then the
# licence texts of everything linked into it, checked against the linker map:
# packaging/notices.py), BUILD-INFO.txt (the source commit, the Debian release and the versions
# of the tools and libraries that built it: packaging/build_info.sh) and SHA256SUMS of those
# four. Beside it, <zip>.sha256. Prints the archive's path as its last line.
#
#   scripts/package.sh [--build-dir DIR] [--dist-dir DIR]
#
# Signed with Authenticode (SHA-256) when the maker's key is given: TA_SIGN_PKCS12 names its
# PKCS#12 file, TA_SIGN_PASSWORD_FILE a file holding its password, TA_SIGN_TIMESTAMP_URL
# optionally an RFC 3161 time-stamp server (packaging/sign.sh). The key is checked before the
# build. Without a key the program goes out unsigned, and one line of the output says so. The
# archive is made by packaging/make_archive.sh.
#
# Reproducible: the same commit gives the same bytes in any folder at any time. The program is
# linked without a time stamp and compiled without folder names; the archive's entries carry
# the time SOURCE_DATE_EPOCH, by default the commit's time. The build folder is made afresh each
# time: a reused CMake cache could carry settings of another build (the time-marks one, say).
# SOURCE_COMMIT names the commit in BUILD-INFO.txt; by default the checked-out one, marked when
# the working tree differs from it.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
# The key's files may be named relative to the caller's folder.
for var in TA_SIGN_PKCS12 TA_SIGN_PASSWORD_FILE; do
  if [ -n "${!var:-}" ]; then export "$var=$(realpath -m "${!var}")"; fi
done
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
export SOURCE_COMMIT

# A key that cannot sign stops the release before the build rather than after it.
if [ -n "${TA_SIGN_PKCS12:-}${TA_SIGN_PASSWORD_FILE:-}" ]; then
  "$repo/packaging/sign.sh" check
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

"$repo/packaging/make_archive.sh" "$build" "$dist"
