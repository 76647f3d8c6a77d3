#!/usr/bin/env bash
# Prints the release's BUILD-INFO.txt: what the program was built from and with, so that anyone
# can set up the same tools and rebuild it byte for byte (packaging/check_reproducible.sh).
#
#   packaging/build_info.sh VERSION COMMIT BUILD_DIR [CERT [TIMESTAMP_URL]]
#
# COMMIT is the source commit (scripts/package.sh: the checked-out one). CERT is the certificate
# (PEM) the program was signed with, TIMESTAMP_URL the time-stamp server asked; without CERT the
# program is unsigned. Names the Debian release (/etc/debian_version, /etc/os-release), and
# every version is the Debian package's, as dpkg-query reports it on this machine: the
# compiler, linker, CMake and Ninja by the package that installed the very programs the build
# used (as BUILD_DIR's CMake set-up names them), and every package that the licence notices
# name as linked into the program, found by the same tracing of the linker map
# (packaging/notices.py --list-packages).
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 5 ]; then
  echo "usage: $0 VERSION COMMIT BUILD_DIR [CERT [TIMESTAMP_URL]]" >&2
  exit 2
fi
version="$1" commit="$2" build="$3" cert="${4:-}" timestamp_url="${5:-}"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
# The package that installed a program, found from the program's real path.
package_of() {
  local path
  path="$(readlink -f "$(command -v "$1")")"
  dpkg-query -S "$path" | head -n 1 | cut -d: -f1
}
compiler="$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake)"
linker="$(cache_value CMAKE_LINKER)"
tools=(
  "$(package_of "$compiler")"
  "$(package_of "$linker")"
  "$(package_of "$(cache_value CMAKE_COMMAND)")"
  "$(package_of "$(cache_value CMAKE_MAKE_PROGRAM)")"
)
linked="$(python3 "$(dirname "$0")/notices.py" --map "$build/TirvaActivator.map" --build "$build" \
  --source "$(cache_value CMAKE_HOME_DIRECTORY)" --list-packages)"
[ -n "$linked" ] || { echo "FAILED: the notices name no package linked into the program" >&2; exit 1; }
# The Debian release: its point release and, from os-release, its name.
debian="$(cat /etc/debian_version)"
codename="$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release | tr -d '"')"

echo "TirvaActivator $version for 64-bit Windows"
echo
echo "Source commit: $commit"
echo
echo "Built on Debian $debian${codename:+ ($codename)} with these packages (name and version, from dpkg-query)."
echo "The compiler, the linker, CMake and Ninja:"
for p in $(printf '%s\n' "${tools[@]}" | sort -u); do
  dpkg-query -W -f='  ${Package} ${Version}\n' "$p"
done
echo "Linked into the program (the packages THIRD-PARTY-NOTICES.txt names):"
for p in $linked; do
  dpkg-query -W -f='  ${Package} ${Version}\n' "$p"
done
echo
if [ -n "$cert" ]; then
  about="$("$(dirname "$0")/sign.sh" describe "$cert")"
  subject="${about%%$'\n'*}" fingerprint="${about#*$'\n'}"
  echo "Signed: TirvaActivator.exe carries an Authenticode signature (SHA-256) by the certificate"
  echo "  Subject: $subject"
  echo "  SHA-256 fingerprint: $fingerprint"
  if [ -n "$timestamp_url" ]; then
    echo "  Time-stamped by $timestamp_url (RFC 3161)"
  else
    echo "  Not time-stamped: the signature counts only while the certificate is valid"
  fi
else
  echo "Not signed: TirvaActivator.exe carries no signature."
fi
echo
echo "Rebuild: check out the commit, install these versions, run scripts/package.sh."
if [ -n "$cert" ]; then
  echo "The rebuilt program equals this one once the signature is removed from this one"
  echo "(osslsigncode remove-signature)."
fi
