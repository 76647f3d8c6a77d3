#!/usr/bin/env bash
# Makes the release archive from a finished release build (scripts/package.sh builds one afresh
# and calls this; the release checks call it on builds they have):
#
#   packaging/make_archive.sh BUILD_DIR DIST_DIR
#
# DIST_DIR/TirvaActivator-<version>-win64.zip holds one folder, TirvaActivator-<version>/, with
# TirvaActivator.exe, README.txt for users, THIRD-PARTY-NOTICES.txt (the program's own licence
# and those of what is linked into it), BUILD-INFO.txt and SHA256SUMS of those four; beside it
# <zip>.sha256.
# The files are put together in BUILD_DIR/package/TirvaActivator-<version>. SOURCE_DATE_EPOCH (the entries' time) and
# SOURCE_COMMIT (named in BUILD-INFO.txt) must be set.
#
# With TA_SIGN_PKCS12 and TA_SIGN_PASSWORD_FILE (and optionally TA_SIGN_TIMESTAMP_URL) the
# program is signed (packaging/sign.sh) before the checksums are made, and BUILD-INFO.txt names
# the certificate (BUILD_DIR/signer.pem); without them it goes out unsigned, and one line says
# so. A run that fails leaves no archive of this version in DIST_DIR, not even an earlier one.
# Prints the archive's SHA-256 and, as its last line, its path.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR DIST_DIR" >&2
  exit 2
fi
build="$(realpath -m "$1")" dist="$(realpath -m "$2")"
: "${SOURCE_DATE_EPOCH:?must be set}" "${SOURCE_COMMIT:?must be set}"
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
# shellcheck source=scripts/quiet.sh
source "$repo/scripts/quiet.sh"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version="$(cache_value CMAKE_PROJECT_VERSION)"
manifest_url="$(cache_value MANIFEST_BASE_URL)"
exe="$build/TirvaActivator.exe"
if [ -z "$version" ] || [ ! -f "$exe" ]; then
  echo "FAILED: no version or no program in $build" >&2
  exit 1
fi

folder="TirvaActivator-$version"
stage="$build/package/$folder"
zip="$dist/TirvaActivator-$version-win64.zip"
finished=""
# Whatever stops the run takes the half-made archive and the unfinished folder with it.
clean_up() {
  if [ -z "$finished" ]; then
    rm -rf "$build/package"
    rm -f "$zip" "$zip.tmp" "$zip.sha256"
  fi
}
trap clean_up EXIT
rm -f "$zip" "$zip.sha256"

if ! grep -qaF "$manifest_url" "$exe"; then
  echo "FAILED: $exe does not hold the manifest service's address $manifest_url" >&2
  exit 1
fi
# The user readme names the program's private folder after the version.
if ! grep -qaF "TirvaActivator_v$version" "$exe"; then
  echo "FAILED: $exe does not keep adb in TirvaActivator_v$version, as README.txt says" >&2
  exit 1
fi

rm -rf "$build/package" "$build/signer.pem"
mkdir -p "$stage" "$dist"
signer=()
if [ -n "${TA_SIGN_PKCS12:-}${TA_SIGN_PASSWORD_FILE:-}" ]; then
  "$repo/packaging/sign.sh" sign "$exe" "$stage/TirvaActivator.exe" "$build/signer.pem"
  signer=("$build/signer.pem" "${TA_SIGN_TIMESTAMP_URL:-}")
  echo "signed: TirvaActivator.exe, by $("$repo/packaging/sign.sh" describe "$build/signer.pem" | head -n 1)"
else
  echo "not signed: TA_SIGN_PKCS12 and TA_SIGN_PASSWORD_FILE are not set, so TirvaActivator.exe goes out without a signature"
  cp "$exe" "$stage/TirvaActivator.exe"
fi
# Texts for Windows: CRLF line ends.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$repo/packaging/README.txt" >"$stage/README.txt"
quiet release-notices python3 "$repo/packaging/notices.py" --map "$build/TirvaActivator.map" \
  --build "$build" --source "$repo" --out "$stage/THIRD-PARTY-NOTICES.txt"
"$repo/packaging/build_info.sh" "$version" "$SOURCE_COMMIT" "$build" "${signer[@]}" |
  sed -e 's/$/\r/' >"$stage/BUILD-INFO.txt"
files=(TirvaActivator.exe README.txt THIRD-PARTY-NOTICES.txt BUILD-INFO.txt)
(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)

python3 "$repo/packaging/make_zip.py" "$zip" "$folder" "${files[@]/#/$stage/}" "$stage/SHA256SUMS"
(cd "$dist" && sha256sum "$(basename "$zip")" >"$(basename "$zip").sha256")
finished=1
echo "sha256 $(cut -d' ' -f1 "$zip.sha256")"
echo "$zip"
