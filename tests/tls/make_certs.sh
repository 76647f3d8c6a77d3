#!/usr/bin/env bash
# Makes a throw-away test CA and the server certificates of the TLS tests in folder $1:
#   ca.crt                      the CA (to be trusted by the host while the tests run)
#   good.{crt,key}              localhost, issued by the CA, valid now
#   expired.{crt,key}           localhost, issued by the CA, valid only on two days last week
#   wrong-host.{crt,key}        example.invalid, issued by the CA, valid now
#   self-signed.{crt,key}       localhost, its own issuer, valid now
# Each key is fresh, so no two runs ever share a CA; the CA may only vouch for "localhost" and
# "example.invalid" (a name that never resolves).
set -euo pipefail
dir="$1"
mkdir -p "$dir/ca-db"
cd "$dir"
: >ca-db/index.txt
echo 1000 >ca-db/serial

stamp() { date -u -d "$1" +%Y%m%d%H%M%SZ; }

cat >openssl.cnf <<CNF
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ca ]
default_ca = test_ca
[ test_ca ]
database = ca-db/index.txt
serial = ca-db/serial
new_certs_dir = ca-db
certificate = ca.crt
private_key = ca.key
default_md = sha256
policy = any_name
unique_subject = no
copy_extensions = none
[ any_name ]
commonName = supplied
[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
# Trusted by the host while the tests run, it can vouch for nothing beyond these two names.
nameConstraints = critical, permitted;DNS:localhost, permitted;DNS:example.invalid
[ leaf_localhost ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ leaf_other_host ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:example.invalid
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ self_signed_localhost ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
subjectKeyIdentifier = hash
CNF

# RSA keys, not ECDSA: Wine 8's crypt32 joins an ECDSA signature's r and s at their encoded
# lengths without padding them to the curve's size, so a certificate whose r or s happens to be
# shorter than 32 bytes (1 signature in 128) fails its signature check. With the CA's own
# signature and the "good" one's, about one run in 64 found the good server untrusted (seen with
# a good certificate whose r had 31 bytes: every download from it failed with "secure connection
# failed"). An RSA signature always has the modulus' length.
key_kind=rsa:2048

openssl_quiet() { openssl "$@" >/dev/null 2>&1 || { openssl "$@"; exit 1; }; }

# The CA, self-issued through `openssl ca` so that its validity can start in the past and
# hold the expired leaf's dates.
openssl_quiet req -new -config openssl.cnf -newkey "$key_kind" -nodes -keyout ca.key -out ca.csr \
  -subj "/CN=TA TLS test CA $(date -u +%s)-$$"
openssl_quiet ca -batch -config openssl.cnf -selfsign -keyfile ca.key -in ca.csr -out ca.crt \
  -extensions ca_ext -startdate "$(stamp '30 days ago')" -enddate "$(stamp '2 days')"

leaf() {  # name common-name extensions start end
  openssl_quiet req -new -config openssl.cnf -newkey "$key_kind" -nodes -keyout "$1.key" \
    -out "$1.csr" -subj "/CN=$2"
  openssl_quiet ca -batch -config openssl.cnf -in "$1.csr" -out "$1.crt" -notext \
    -extensions "$3" -startdate "$(stamp "$4")" -enddate "$(stamp "$5")"
}
leaf good localhost leaf_localhost '1 day ago' '2 days'
leaf expired localhost leaf_localhost '8 days ago' '6 days ago'
leaf not-yet-valid localhost leaf_localhost '1 day' '2 days'
leaf wrong-host example.invalid leaf_other_host '1 day ago' '2 days'

openssl_quiet req -x509 -config openssl.cnf -newkey "$key_kind" -nodes -keyout self-signed.key \
  -out self-signed.crt -subj "/CN=localhost" -extensions self_signed_localhost -days 2
