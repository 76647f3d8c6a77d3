#!/usr/bin/env bash
# Checks the release's Authenticode signing with throw-away keys (tests/signing/make_keys.sh),
# all in a private temporary folder that goes at the end:
#   - packaging/make_archive.sh, the half of scripts/package.sh that makes the archive from a
#     build, signs the program of a copy of a finished release build, with a time stamp from a
#     local RFC 3161 server (tests/signing/time_stamp_server.py); `osslsigncode verify` against
#     the test CA passes, for the signature and the time stamp; SHA256SUMS covers the signed
#     bytes; BUILD-INFO.txt names the certificate's subject and fingerprint;
#   - one byte of the program changed, the verification fails;
#   - the signed program starts under Wine and shows its window;
#   - a wrong password and a certificate that is not for code signing are refused, each with
#     its own error, and leave no archive;
#   - the password file is read one way for both tools (its first line, without the line end
#     and without a UTF-8 byte-order mark): written with CR LF, with a byte-order mark, or
#     without a final line end, it signs as the plain one does; a file with a second line is
#     refused by scripts/package.sh with its own error, before the build;
#   - the password is in no process's arguments while the signings run (every /proc/*/cmdline,
#     watched by tests/signing/watch_arguments.py; the signing tools are reached through shims
#     that wait a moment before they start, so that the watch surely sees their arguments) and
#     in none of the files the runs left: the build copy, the archives, the unpacked files, the
#     runs' output and the notices' log.
# What Wine cannot show: Windows itself checking the signature (Wine loads a signed program as
# any other; it has no SmartScreen and shows no publisher). Wine shows that the signed image,
# its certificate table appended, still loads and runs.
#
#   tests/signing/check_signing.sh BUILD_DIR
#
# BUILD_DIR is a finished release build (scripts/package.sh's build/release, or the first build
# of packaging/check_reproducible.sh); it is copied, not changed. Runs Wine on the caller's display when DISPLAY is a
# live X server (scripts/test.sh brings one up), else brings up and stops its own
# (scripts/wine-env.sh, TA_DISPLAY). Prints one line for each check; exits non-zero when one fails.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
here="$repo/tests/signing"
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
if [ ! -f "$1/TirvaActivator.exe" ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "FAILED: $1 is no finished release build" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/ta-signing.XXXXXX")"
keys="$work/keys"
pids=()
own_wine=""
# shellcheck source=scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
finish() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$own_wine" ]; then ta_wine_down; fi
  rm -rf "$work"
}
trap finish EXIT

status=0
pass() { echo "ok: $*"; }
fail() {
  echo "FAILED: $*" >&2
  status=1
}

export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct)}"
SOURCE_COMMIT="$("$repo/packaging/source_commit.sh" "$repo")"
export SOURCE_COMMIT

"$here/make_keys.sh" "$keys"
# The same password written as Windows' editors may write it, and a file of two lines.
sed 's/$/\r/' "$keys/password" >"$keys/password-crlf"
{ printf '\357\273\277'; cat "$keys/password"; } >"$keys/password-bom"
tr -d '\n' <"$keys/password" >"$keys/password-no-line-end"
{ cat "$keys/password"; echo "a second line"; } >"$keys/password-two-lines"
build="$work/build"
cp -a "$1" "$build"

# The signing tools through shims that pause before they start (see above).
shims="$work/shims"
mkdir -p "$shims"
for tool in osslsigncode openssl; do
  printf '#!/bin/sh\nsleep 0.2\nexec %s "$@"\n' "$(command -v "$tool")" >"$shims/$tool"
  chmod +x "$shims/$tool"
done

python3 "$here/time_stamp_server.py" "$keys" >"$work/tsa.port" 2>"$work/tsa.log" &
pids+=($!)
for _ in $(seq 1 300); do
  [ -s "$work/tsa.port" ] && break
  sleep 0.1
done
if [ ! -s "$work/tsa.port" ]; then
  echo "FAILED: the time-stamp server did not start within 30 s:" >&2
  cat "$work/tsa.log" >&2
  exit 1
fi
timestamp_url="http://127.0.0.1:$(head -n 1 "$work/tsa.port")"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
folder="TirvaActivator-$version"
unzip_to() { python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"; }
verify() { osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -in "$1" 2>&1; }

# `release NAME PKCS12 PASSWORD_FILE [TIMESTAMP_URL]`: the archive of the build copy, signed with
# that key, into $work/NAME; its output in $work/NAME.out. Fails as make_archive.sh does.
release() {
  TA_SIGN_PKCS12="$keys/$2" TA_SIGN_PASSWORD_FILE="$keys/$3" TA_SIGN_TIMESTAMP_URL="${4:-}" \
    PATH="$shims:$PATH" "$repo/packaging/make_archive.sh" "$build" "$work/$1" >"$work/$1.out" 2>&1
}

python3 "$here/watch_arguments.py" "$keys/password" >"$work/watch.out" &
watcher=$!
pids+=("$watcher")
sleep 0.2
signed_ok=1
release signed maker.p12 password "$timestamp_url" || signed_ok=""
refusals=()
for case in "wrong-password maker.p12 wrong-password" "not-for-code server.p12 password"; do
  read -r name p12 password_file <<<"$case"
  if release "$name" "$p12" "$password_file"; then refusals+=("$name:accepted"); else refusals+=("$name:refused"); fi
done
forms=(password-crlf password-bom password-no-line-end)
for form in "${forms[@]}"; do release "$form" maker.p12 "$form" || true; done
# The two-line file, given to the whole release script: refused before it builds anything.
never_built="$work/never-built"
if TA_SIGN_PKCS12="$keys/maker.p12" TA_SIGN_PASSWORD_FILE="$keys/password-two-lines" \
  PATH="$shims:$PATH" "$repo/scripts/package.sh" --build-dir "$never_built" \
  --dist-dir "$work/two-lines" >"$work/two-lines.out" 2>&1; then
  refusals+=("two-lines:accepted")
else
  refusals+=("two-lines:refused")
fi
kill "$watcher"
wait "$watcher" || true

# 1. Signed, and the signature holds.
zip="$(tail -n 1 "$work/signed.out")"
unpacked="$work/unpacked"
if [ -z "$signed_ok" ] || [ ! -f "$zip" ]; then
  fail "the signed release was not made:"
  sed 's/^/  /' "$work/signed.out" >&2
else
  mkdir -p "$unpacked"
  unzip_to "$zip" "$unpacked"
  unpacked="$unpacked/$folder"
  exe="$unpacked/TirvaActivator.exe"
  if out="$(verify "$exe")" && grep -qx 'Signature verification: ok' <<<"$out" &&
    grep -qx 'Timestamp Server Signature verification: ok' <<<"$out"; then
    pass "the archive's TirvaActivator.exe verifies against the test CA, with its time stamp"
  else
    fail "the archive's TirvaActivator.exe does not verify:"
    sed 's/^/  /' <<<"$out" >&2
  fi
  if (cd "$unpacked" && sha256sum --quiet -c SHA256SUMS) &&
    grep -q ' TirvaActivator.exe$' "$unpacked/SHA256SUMS"; then
    pass "SHA256SUMS covers the signed program"
  else
    fail "SHA256SUMS does not match the signed program"
  fi
  fingerprint="$(openssl x509 -noout -fingerprint -sha256 -in "$keys/maker.pem" | sed 's/^.*=//')"
  info="$(tr -d '\r' <"$unpacked/BUILD-INFO.txt")"
  if grep -q '^Signed: ' <<<"$info" && grep -qxF "  SHA-256 fingerprint: $fingerprint" <<<"$info" &&
    grep -q '^  Subject: .*CN = Test Maker Code Signing' <<<"$info" &&
    grep -qxF "  Time-stamped by $timestamp_url (RFC 3161)" <<<"$info"; then
    pass "BUILD-INFO.txt names the certificate's subject and SHA-256 fingerprint and the time stamp"
  else
    fail "BUILD-INFO.txt does not name the signing certificate $fingerprint:"
    sed 's/^/  /' <<<"$info" >&2
  fi

  # 2. One byte changed in the middle of the program (its code, far from the signature).
  flipped="$work/flipped.exe"
  python3 - "$exe" "$flipped" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x01
open(sys.argv[2], "wb").write(data)
PY
  if out="$(verify "$flipped")" || grep -qx 'Signature verification: ok' <<<"$out"; then
    fail "a program with one byte changed still verifies"
  else
    pass "one byte changed, the verification fails"
  fi

  # 3. The signed program starts and shows its window: a viewable X window of this process (Wine
  # gives it the process id as _NET_WM_PID, and an X class named after the program's file, in
  # lower case), not one of another copy.
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    own_wine=1
    ta_wine_up >/dev/null 2>&1
  fi
  "$WINE" "$exe" >"$work/wine.log" 2>&1 </dev/null &
  program=$!
  pids+=("$program")
  shown=""
  for _ in $(seq 1 600); do
    for window in $(xwininfo -root -tree 2>/dev/null |
      sed -n 's/^ *\(0x[0-9a-f]*\) "Tirva N6[^"]*": ("tirvaactivator.exe" .*/\1/Ip'); do
      if xprop -id "$window" _NET_WM_PID 2>/dev/null | grep -qx "_NET_WM_PID(CARDINAL) = $program" &&
        xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        shown=1
      fi
    done
    [ -z "$shown" ] || break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$shown" ]; then
    pass "the signed program started under Wine and shows its window"
  else
    fail "the signed program showed no window of its own under Wine (it ended, or none within 60 s):"
    sed 's/^/  /' "$work/wine.log" >&2
  fi
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
fi

# 4. The refusals: each with its own error, and no archive left.
expect_refusal() {  # name expected-text other-text
  local out="$work/$1.out"
  if [[ " ${refusals[*]} " != *" $1:refused "* ]]; then
    fail "$1: the key was accepted"
  elif ! grep -q "^FAILED: .*$2" "$out" || grep -q "$3" "$out"; then
    fail "$1: refused without its own error (want \"$2\"):"
    sed 's/^/  /' "$out" >&2
  elif [ -n "$(find "$work/$1" -name '*.zip*' 2>/dev/null)" ]; then
    fail "$1: refused, but left an archive in $work/$1"
  else
    pass "$1: refused ($(grep '^FAILED: ' "$out" | head -n 1)), no archive left"
  fi
}
expect_refusal wrong-password "wrong password" "not for code signing"
expect_refusal not-for-code "is not for code signing" "wrong password"
expect_refusal two-lines "holds more than one line; the password must be its only line" "wrong password"
if [ -e "$never_built" ]; then
  fail "two-lines: refused only after scripts/package.sh had begun the build in $never_built"
else
  pass "two-lines: refused before the build"
fi

# 4b. The other forms of the same password file: each signs, as the plain one does.
for form in "${forms[@]}"; do
  form_zip="$(tail -n 1 "$work/$form.out")"
  if [ ! -f "$form_zip" ]; then
    fail "$form: not signed:"
    sed 's/^/  /' "$work/$form.out" >&2
    continue
  fi
  unzip_to "$form_zip" "$work/$form-unpacked"
  if out="$(verify "$work/$form-unpacked/$folder/TirvaActivator.exe")" &&
    grep -qx 'Signature verification: ok' <<<"$out"; then
    pass "$form: the same password, signed and verified"
  else
    fail "$form: the signed program does not verify:"
    sed 's/^/  /' <<<"$out" >&2
  fi
done

# 5. The password: in no process's arguments, in no file the runs left. Looked for with
# grep -f, so that it is in no argument here either.
if grep -q '^LEAK ' "$work/watch.out"; then
  fail "the password was in the arguments of: $(grep '^LEAK ' "$work/watch.out" | tr '\n' ' ')"
elif ! grep -qx 'seen osslsigncode-readpass' "$work/watch.out" ||
  ! grep -qx 'seen openssl-passin' "$work/watch.out"; then
  fail "the argument watch did not see the signing tools run:"
  sed 's/^/  /' "$work/watch.out" >&2
else
  pass "the password was in no process's arguments ($(head -n 1 "$work/watch.out"); osslsigncode and openssl seen taking it from a pipe)"
fi
left="$(grep -rlF -f "$keys/password" "$work" "$repo/build/logs/release-notices.log" 2>/dev/null |
  grep -v "^$keys/" || true)"
if [ -n "$left" ]; then
  fail "the password is in these files: $left"
else
  pass "the password is in none of the $(find "$work" -type f ! -path "$keys/*" | wc -l) files the runs left"
fi
exit $status
