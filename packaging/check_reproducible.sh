#!/usr/bin/env bash
# Builds the release twice from scratch, from two copies of the sources in different folders,
# one after the other (so at different times) and with different umasks, and checks that both
# give the same TirvaActivator.exe and the same archive, byte for byte, each saying in one line
# that it is not signed. Then checks that the licence notices refuse a link holding a library
# they have no text for, and reads the archive back: it holds one folder,
# TirvaActivator-<version>/, with the release's files, and its BUILD-INFO.txt must name the
# commit, list the versions of this machine's tools and of every package the notices name, and
# be covered by SHA256SUMS.
#
# Then the signed pair: each build's archive made again by packaging/make_archive.sh (what
# scripts/package.sh runs after its build), signed with a throw-away key
# (tests/signing/make_keys.sh), one after the other. The two differ only inside the signatures:
# with the signature removed (osslsigncode remove-signature) both programs are the unsigned
# program byte for byte, and the archives' other files are the same bytes. Compiling twice more
# would add nothing: signing reads the finished program and changes no step before it.
#
#   packaging/check_reproducible.sh [WORK_DIR]     (default build/repro; emptied first)
#
# The copies hold the working tree's files that git tracks or would track, so uncommitted
# changes are built too; the archive's time is the last commit's. Prints both SHA-256 values.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
work="$(realpath -m "${1:-$repo/build/repro}")"
# The unsigned builds are unsigned whatever the caller's environment holds.
unset TA_SIGN_PKCS12 TA_SIGN_PASSWORD_FILE TA_SIGN_TIMESTAMP_URL
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct)}"
# The copies hold no repository: both builds name the commit of this one.
SOURCE_COMMIT="$("$repo/packaging/source_commit.sh" "$repo")"
export SOURCE_COMMIT

rm -rf "$work"
mkdir -p "$work"
copy_sources() {
  mkdir -p "$1"
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$1"
}

declare -A zip exe
for side in a second-b; do
  src="$work/$side/src"
  copy_sources "$src"
  # A different umask on the second side: modes must not reach the archive.
  if [ "$side" = a ]; then mask=022; else mask=077; fi
  (umask "$mask" && "$src/scripts/package.sh") >"$work/$side/package.out"
  zip[$side]="$(tail -n 1 "$work/$side/package.out")"
  exe[$side]="$src/build/release/TirvaActivator.exe"
done

status=0
for kind in exe zip; do
  declare -n files="$kind"
  a="${files[a]}" b="${files[second-b]}"
  echo "$kind: $(sha256sum "$a" | cut -d' ' -f1)  $a"
  echo "$kind: $(sha256sum "$b" | cut -d' ' -f1)  $b"
  if ! cmp -s "$a" "$b"; then
    echo "FAILED: the two builds' $(basename "$a") differ; first differing bytes:" >&2
    cmp -l "$a" "$b" | head -n 20 >&2 || true
    status=1
  fi
done
for side in a second-b; do
  if [ "$(grep -c '^not signed: ' "$work/$side/package.out")" -ne 1 ]; then
    echo "FAILED: the unsigned build $side does not say once that it is not signed:" >&2
    cat "$work/$side/package.out" >&2
    status=1
  fi
done

unzip_to() { python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"; }

build_a="$work/a/src/build/release"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_a/CMakeCache.txt")"
folder="TirvaActivator-$version"
# One folder, and in it the release's files.
entries="$(python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "${zip[a]}")"
want="$folder/ $folder/TirvaActivator.exe $folder/README.txt $folder/THIRD-PARTY-NOTICES.txt $folder/BUILD-INFO.txt $folder/SHA256SUMS"
if [ "$entries" != "$want" ]; then
  echo "FAILED: the archive holds $entries; want $want" >&2
  status=1
else
  echo "archive: one folder, $folder/, with the release's files"
fi

# The archive says what built it, and its checksums cover that too.
unpacked="$work/unpacked/$folder"
mkdir -p "$work/unpacked"
unzip_to "${zip[a]}" "$work/unpacked"
debian="$(cat /etc/debian_version)"
if [ ! -f "$unpacked/BUILD-INFO.txt" ]; then
  echo "FAILED: the archive holds no BUILD-INFO.txt" >&2
  status=1
elif ! tr -d '\r' <"$unpacked/BUILD-INFO.txt" | grep -qxF "Source commit: $SOURCE_COMMIT"; then
  echo "FAILED: BUILD-INFO.txt does not name the commit $SOURCE_COMMIT" >&2
  status=1
elif ! diff <(tr -d '\r' <"$unpacked/BUILD-INFO.txt") \
  <("$repo/packaging/build_info.sh" "$version" "$SOURCE_COMMIT" "$build_a") >&2; then
  echo "FAILED: BUILD-INFO.txt differs from this machine's tools (above)" >&2
  status=1
elif ! tr -d '\r' <"$unpacked/BUILD-INFO.txt" | grep -q "^Built on Debian $debian "; then
  echo "FAILED: BUILD-INFO.txt does not name the Debian release $debian" >&2
  status=1
elif missing="$(tr -d '\r' <"$unpacked/THIRD-PARTY-NOTICES.txt" | sed -n 's/^Debian package \([^:]*\): .*/\1/p' |
  while read -r p; do
    tr -d '\r' <"$unpacked/BUILD-INFO.txt" | grep -qx "  $p $(dpkg-query -W -f='${Version}' "$p")" || echo "$p"
  done)" && [ -n "$missing" ]; then
  echo "FAILED: BUILD-INFO.txt does not name, with its version, these packages of the notices: $missing" >&2
  status=1
elif ! (cd "$unpacked" && grep -q ' BUILD-INFO.txt$' SHA256SUMS && sha256sum --quiet -c SHA256SUMS); then
  echo "FAILED: SHA256SUMS does not cover the archive's files" >&2
  status=1
else
  echo "build info: names $SOURCE_COMMIT and this machine's versions; SHA256SUMS covers it"
  tr -d '\r' <"$unpacked/BUILD-INFO.txt"
fi

# The notices stop a release whose link holds a library without a licence text: the map of
# build a with one more archive member, from the Linux zlib, which is no package they know.
build="$work/a/src/build/release"
map="$work/unknown-library.map"
sed '/^Archive member included/a /usr/lib/x86_64-linux-gnu/libz.a(adler32.o)\n                              libta_core.a(x.obj) (adler32)' \
  "$build/TirvaActivator.map" >"$map"
if out="$(python3 "$repo/packaging/notices.py" --map "$map" --build "$build" \
  --source "$work/a/src" --out "$work/unknown.txt" 2>&1)"; then
  echo "FAILED: the notices accepted a library they have no licence text for" >&2
  status=1
elif ! grep -qF "libz.a (zlib1g-dev)" <<<"$out"; then
  echo "FAILED: the notices failed without naming the unknown library:" >&2
  echo "$out" >&2
  status=1
else
  echo "notices: a library without a licence text stops the release, as it should"
fi

# The signed pair.
keys="$work/keys"
"$repo/tests/signing/make_keys.sh" "$keys"
declare -A signed
pair_status=0
for side in a second-b; do
  if [ "$side" = a ]; then mask=022; else mask=077; fi
  src="$work/$side/src"
  signed_zip="$( (umask "$mask" && TA_SIGN_PKCS12="$keys/maker.p12" \
    TA_SIGN_PASSWORD_FILE="$keys/password" "$src/packaging/make_archive.sh" \
    "$src/build/release" "$work/$side/signed-dist") | tail -n 1)"
  signed[$side]="$work/$side/signed/$folder"
  unzip_to "$signed_zip" "$work/$side/signed"
  if ! osslsigncode verify -CAfile "$keys/ca.pem" -in "${signed[$side]}/TirvaActivator.exe" \
    >"$work/$side/verify.out" 2>&1; then
    echo "FAILED: the signed program of build $side does not verify:" >&2
    cat "$work/$side/verify.out" >&2
    pair_status=1
  fi
  rm -f "$work/$side/unsigned-again.exe"
  if ! osslsigncode remove-signature -in "${signed[$side]}/TirvaActivator.exe" \
    -out "$work/$side/unsigned-again.exe" >"$work/$side/remove.out" 2>&1; then
    echo "FAILED: cannot remove the signature of build $side's program:" >&2
    cat "$work/$side/remove.out" >&2
    pair_status=1
  elif ! cmp "$work/$side/unsigned-again.exe" "${exe[a]}" >&2; then
    echo "FAILED: the signed program of build $side, its signature removed, is not the unsigned program" >&2
    pair_status=1
  fi
done
for f in README.txt THIRD-PARTY-NOTICES.txt BUILD-INFO.txt; do
  if ! cmp "${signed[a]}/$f" "${signed[second-b]}/$f" >&2; then
    echo "FAILED: the signed archives' $f differ" >&2
    pair_status=1
  fi
done
if ! diff <(grep -v ' TirvaActivator.exe$' "${signed[a]}/SHA256SUMS") \
  <(grep -v ' TirvaActivator.exe$' "${signed[second-b]}/SHA256SUMS") >&2 ||
  ! (cd "${signed[a]}" && sha256sum --quiet -c SHA256SUMS) ||
  ! (cd "${signed[second-b]}" && sha256sum --quiet -c SHA256SUMS); then
  echo "FAILED: the signed archives' SHA256SUMS differ beyond the program's line, or do not match" >&2
  pair_status=1
fi
if ! diff <(tr -d '\r' <"${signed[a]}/BUILD-INFO.txt") \
  <("$repo/packaging/build_info.sh" "$version" "$SOURCE_COMMIT" "$build_a" "$keys/maker.pem") >&2; then
  echo "FAILED: the signed BUILD-INFO.txt does not name the test certificate (above)" >&2
  pair_status=1
fi
if [ $pair_status -eq 0 ]; then
  echo "signed pair: both verify; without their signatures both programs are the unsigned one;"
  echo "  the archives' other files are the same bytes"
  echo "exe signed: $(sha256sum "${signed[a]}/TirvaActivator.exe" | cut -d' ' -f1) (a)"
  echo "exe signed: $(sha256sum "${signed[second-b]}/TirvaActivator.exe" | cut -d' ' -f1) (second-b)"
fi
[ $pair_status -eq 0 ] || status=1
exit $status
