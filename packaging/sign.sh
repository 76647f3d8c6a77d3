#!/usr/bin/env bash
# Signs the release's program with Authenticode (SHA-256), with the maker's key given in the
# environment:
#   TA_SIGN_PKCS12          a PKCS#12 file (.p12/.pfx) with the code-signing certificate and its key
#   TA_SIGN_PASSWORD_FILE   a file holding that file's password: its first line, without the
#                           line end (LF or CR LF) and without a UTF-8 byte-order mark; a file
#                           with a second line that is not empty is refused
#   TA_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server, so that the signature stays
#                           valid after the certificate expires
#
#   packaging/sign.sh check [CERT_OUT]   checks the key: the password opens it and its certificate
#                                        is for code signing; writes that certificate (PEM, no
#                                        key) to CERT_OUT
#   packaging/sign.sh sign IN OUT [CERT_OUT]
#                                        checks the key as above, then signs the program IN into
#                                        OUT (which must not exist)
#   packaging/sign.sh describe CERT      prints a certificate's subject and, on a second line,
#                                        its SHA-256 fingerprint
#
# The signing itself is Debian's osslsigncode. The password file is read once, by
# read_password, and that one value goes to both tools through a pipe (openssl -passin fd:3,
# osslsigncode -readpass /dev/fd/3): it is in no process's arguments, no output and no file of
# ours. Each refusal has its own FAILED line.
set -euo pipefail

usage() {
  echo "usage: $0 check [CERT_OUT] | sign IN OUT [CERT_OUT] | describe CERT" >&2
  exit 2
}

# The key's files, both given and readable; then the password, from its file (read_password).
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
  read_password
}

# The password, into $password: the first line of TA_SIGN_PASSWORD_FILE without its line end
# (LF, or CR LF as Windows' editors write it) and without a UTF-8 byte-order mark (as Notepad
# may put first). A last line without a line end counts. A second line that is not empty is
# refused: which of two lines is meant cannot be guessed.
read_password() {
  local LC_ALL=C
  if [ -n "$(tail -n +2 "$TA_SIGN_PASSWORD_FILE" | tr -d '\r\n' | head -c 1)" ]; then
    echo "FAILED: TA_SIGN_PASSWORD_FILE names $TA_SIGN_PASSWORD_FILE, which holds more than one line;" \
      "the password must be its only line" >&2
    exit 1
  fi
  password=""
  IFS= read -r password <"$TA_SIGN_PASSWORD_FILE" || true
  password="${password%$'\r'}"
  password="${password#$'\xef\xbb\xbf'}"
}
# `with_password COMMAND...`: runs COMMAND with the password on its file descriptor 3 (a pipe).
with_password() { "$@" 3< <(printf '%s' "$password"); }

# Scratch files (certificates and tool messages; never the password), gone at the end.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The certificate that goes with the key (PKCS#12 marks it with the key's id), into file $1.
# -legacy: a key exported by older Windows tools is encrypted with RC2 or 3DES, which
# osslsigncode reads too.
signer_certificate() {
  if ! with_password openssl pkcs12 -legacy -in "$TA_SIGN_PKCS12" -passin fd:3 \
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
  check "${3:-}"
  [ -z "${TA_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$TA_SIGN_TIMESTAMP_URL")
  if ! with_password osslsigncode sign -pkcs12 "$TA_SIGN_PKCS12" -readpass /dev/fd/3 -h sha256 \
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
  sign) [ $# -eq 3 ] || [ $# -eq 4 ] || usage; sign "$2" "$3" "${4:-}" ;;
  describe) [ $# -eq 2 ] || usage; describe "$2" ;;
  *) usage ;;
esac
