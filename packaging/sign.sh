#!/usr/bin/env bash
# Signs the release's program with Authenticode (SHA-256), with the maker's key given in the
# environment:
#   TA_SIGN_PKCS12          a PKCS#12 file (.p12/.pfx) with the code-signing certificate and its key
#   TA_SIGN_PASSWORD_FILE   a file holding that file's password (its first line)
#   TA_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server, so that the signature stays
#                           valid after the certificate expires
#
#   packaging/sign.sh check [CERT_OUT]   checks the key: the password opens it and its certificate
#                                        is for code signing; writes that certificate (PEM, no
#                                        key) to CERT_OUT
#   packaging/sign.sh sign IN OUT        signs the program IN into OUT (which must not exist)
#   packaging/sign.sh describe CERT      prints a certificate's subject and, on a second line,
#                                        its SHA-256 fingerprint
#
# The signing itself is Debian's osslsigncode. The password is only ever named by its file: the
# tools read it from there (osslsigncode -readpass, openssl -passin file:), so it is in no
# process's arguments, no output and no file of ours. Each refusal has its own FAILED line.
set -euo pipefail

usage() {
  echo "usage: $0 check [CERT_OUT] | sign IN OUT | describe CERT" >&2
  exit 2
}

# The key's files, both given and readable.
key_files() {
  local var
  for var in TA_SIGN_PKCS12 TA_SIGN_PASSWORD_FILE; do
    if [ -z "${!var:-}" ]; then
      echo "FAILED: signing needs both TA_SIGN_PKCS12 and TA_SIGN_PASSWORD_FILE; $var is not set" >&2
      exit 1
    fi
    if [ ! -f "${!var}" ] || [ ! -r "${!var}" ]; then
      echo "FAILED: $var names ${!var}, which is no readable file" >&2
      exit 1
    fi
  done
}

# Scratch files (certificates and tool messages; never the password), gone at the end.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The certificate that goes with the key (PKCS#12 marks it with the key's id), into file $1.
# -legacy: a key exported by older Windows tools is encrypted with RC2 or 3DES, which
# osslsigncode reads too.
signer_certificate() {
  if ! openssl pkcs12 -legacy -in "$TA_SIGN_PKCS12" -passin "file:$TA_SIGN_PASSWORD_FILE" \
    -nokeys -clcerts 2>"$scratch/err" | openssl x509 -out "$1" 2>>"$scratch/err"; then
    # A wrong password shows as a failed integrity check (MAC) of the file.
    if grep -qi 'mac verify' "$scratch/err"; then
      echo "FAILED: wrong password for the signing key $TA_SIGN_PKCS12 (from TA_SIGN_PASSWORD_FILE)" >&2
    else
      echo "FAILED: cannot read a certificate with its key from $TA_SIGN_PKCS12 (TA_SIGN_PKCS12):" >&2
      sed 's/^/  /' "$scratch/err" >&2
    fi
    exit 1
  fi
}

describe() {
  openssl x509 -noout -subject -nameopt oneline,-esc_msb -in "$1" | sed 's/^subject=//'
  openssl x509 -noout -fingerprint -sha256 -in "$1" | sed 's/^.*Fingerprint=//'
}

check() {
  local cert="$scratch/signer.pem"
  key_files
  signer_certificate "$cert"
  # Windows accepts an Authenticode signature only from a certificate for code signing.
  if ! openssl x509 -noout -ext extendedKeyUsage -in "$cert" 2>/dev/null | tail -n +2 |
    tr ',' '\n' | sed 's/^ *//' | grep -qx 'Code Signing'; then
    echo "FAILED: the certificate in $TA_SIGN_PKCS12 ($(describe "$cert" | head -n 1)) is not" \
      "for code signing: its extended key usage does not list Code Signing" >&2
    exit 1
  fi
  if [ -n "${1:-}" ]; then cp "$cert" "$1"; fi
}

sign() {
  local in="$1" out="$2" timestamp=()
  key_files
  [ -z "${TA_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$TA_SIGN_TIMESTAMP_URL")
  if ! osslsigncode sign -pkcs12 "$TA_SIGN_PKCS12" -readpass "$TA_SIGN_PASSWORD_FILE" -h sha256 \
    "${timestamp[@]}" -in "$in" -out "$out" >"$scratch/log" 2>&1; then
    rm -f "$out"
    if [ ${#timestamp[@]} -gt 0 ] && grep -qi 'timestamp' "$scratch/log"; then
      echo "FAILED: no time stamp from $TA_SIGN_TIMESTAMP_URL (TA_SIGN_TIMESTAMP_URL):" >&2
    else
      echo "FAILED: osslsigncode could not sign $in:" >&2
    fi
    sed 's/^/  /' "$scratch/log" >&2
    exit 1
  fi
}

case "${1:-}" in
  check) [ $# -le 2 ] || usage; check "${2:-}" ;;
  sign) [ $# -eq 3 ] || usage; sign "$2" "$3" ;;
  describe) [ $# -eq 2 ] || usage; describe "$2" ;;
  *) usage ;;
esac
