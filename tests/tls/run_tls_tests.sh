#!/usr/bin/env bash
# Runs the TLS tests (ta_tls_tests.exe) under Wine against real local HTTPS servers:
#   run_tls_tests.sh TA_TLS_TESTS_EXE WINE_PREFIX [gtest options...]
# Makes a throw-away test CA and server certificates, trusts the CA in the host's store (WinHTTP
# under Wine trusts what the host trusts, and nothing added to the prefix's own stores), starts
# the servers, runs the test program and always undoes all of it: servers, wineserver, Xvfb, the
# CA. The CA may only vouch for "localhost" and an unresolvable name, and its key never leaves
# a private temporary folder, which goes at the end.
# Exits 77 (skipped) when the host's CA store cannot be written (neither root nor sudo).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(realpath "$1")"
prefix="$(realpath -m "$2")"
shift 2

ca_dir=/usr/local/share/ca-certificates
ca_lock=/tmp/ta-tls-ca-store.lock  # update-ca-certificates must not run twice at once
ca_file="$ca_dir/ta-tls-test-$$.crt"  # the pid tells a stale one from a live run's

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi; }
# Without the hooks: they would copy the CA into other trust stores (Java's), and a later
# --fresh does not take it out of those.
update_ca_store() {
  as_root flock "$ca_lock" update-ca-certificates --hooksdir "$work/no-hooks" "$@" >/dev/null 2>&1
}

if ! as_root test -w "$ca_dir" 2>/dev/null; then
  echo "skipped: the host's CA store ($ca_dir) needs root or sudo" >&2
  exit 77
fi

work="$(mktemp -d)"
server_pid=""
ca_installed=0
wine_started=0
cleanup() {
  [ -n "$server_pid" ] && { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; }
  [ "$wine_started" = 1 ] && ta_wine_down
  if [ "$ca_installed" = 1 ]; then
    as_root rm -f "$ca_file"
    update_ca_store --fresh || echo "could not remove the test CA from the host's store" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A run that was killed outright left its CA behind: remove it now.
for stale in "$ca_dir"/ta-tls-test-*.crt; do
  [ -e "$stale" ] || continue
  pid="${stale##*-}"; pid="${pid%.crt}"
  if ! kill -0 "$pid" 2>/dev/null; then
    as_root rm -f "$stale" && ca_installed=1  # the store is refreshed in cleanup
  fi
done

# After a failed run: what each side knew of the certificates. The test CA must be in the host's
# bundle and, imported from there by crypt32, in the prefix's root store (volatile keys, named
# by the certificate's SHA-1); the host's openssl must accept the good certificate from either.
explain_failure() {
  {
    echo "--- WinHTTP's warnings, counted:"
    grep -E ':winhttp:' "$trace" | sed -E 's/^[0-9a-f]+://' | sort | uniq -c
    echo "--- the end of the rest of the trace (channels the caller added to WINEDEBUG):"
    grep -vE ':winhttp:' "$trace" | tail -n 40
    echo "--- the certificates:"
    for name in ca good expired wrong-host self-signed; do
      openssl x509 -in "$work/certs/$name.crt" -noout -subject -issuer -dates |
        tr '\n' ' ' | sed "s/^/$name: /"
      echo
    done
    echo "--- the good certificate checked by the host's openssl:"
    openssl verify -CAfile "$work/certs/ca.crt" "$work/certs/good.crt" 2>&1
    openssl verify -CAfile /etc/ssl/certs/ca-certificates.crt "$work/certs/good.crt" 2>&1
    echo "--- the test CA in the prefix's root store:"
    local sha1
    sha1=$(openssl x509 -in "$work/certs/ca.crt" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
    "$WINE" reg query "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$sha1" \
      </dev/null >/dev/null 2>&1 && echo "present ($sha1)" || echo "missing ($sha1)"
    echo "--- the servers' log:"
    tail -n 40 "$work/servers.log"
  } >&2
}

start=$SECONDS
"$here/make_certs.sh" "$work/certs" || { echo "could not make the test certificates" >&2; exit 1; }

# The prefix may be older than the CA: Wine reads the host's store afresh in every process.
export WINEPREFIX="$prefix" TA_DISPLAY="${TA_TLS_DISPLAY:-61}"
# shellcheck source=scripts/wine-env.sh
source "$here/../../scripts/wine-env.sh"
wine_started=1
boot=$SECONDS
ta_wine_up
boot=$((SECONDS - boot))

as_root cp "$work/certs/ca.crt" "$ca_file" && ca_installed=1
update_ca_store || { echo "could not add the test CA to the host's store" >&2; exit 1; }

mkdir -p "$work/content"
python3 "$here/tls_servers.py" --certs "$work/certs" --content "$work/content" \
  --ports-file "$work/ports" >"$work/servers.log" 2>&1 </dev/null &
server_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/ports" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/ports" ]; then
  echo "the test servers did not start:" >&2
  cat "$work/servers.log" >&2
  exit 1
fi
while read -r name port; do
  var="TA_TLS_URL_$(tr 'a-z-' 'A-Z_' <<<"$name")"
  scheme=https
  [ "$name" = plain ] && scheme=http
  export "$var=$scheme://localhost:$port"
done <"$work/ports"
content_windows="Z:${work//\//\\}\\content"
export TA_TLS_CONTENT="$content_windows"

# What the system saw of each failed handshake, for a failed run to explain itself: WinHTTP's
# warnings, added to the channels the caller's WINEDEBUG asks for, name the certificate check's
# verdict ("cert verify failed: 12045" is an untrusted root, 12169 an invalid certificate, 12037
# a date out of range).
trace="$work/winhttp-trace.log"
WINEDEBUG="$WINEDEBUG,warn+winhttp" "$WINE" "$exe" "$@" 2>"$trace"
status=$?
[ "$status" -ne 0 ] && explain_failure
echo "tls tests: exit $status, prefix start ${boot} s, whole run $((SECONDS - start)) s"
exit $status
