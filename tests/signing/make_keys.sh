#!/usr/bin/env bash
# Makes throw-away signing keys for the release's signing tests in folder DIR (made private):
#   ca.pem                      a test CA, valid for two days, that vouches for the others
#   password, wrong-password    a fresh random password for the keys, and another one
#   maker.p12, maker.pem        a code-signing certificate (extendedKeyUsage codeSigning) with its
#                               key, as a maker gets it (PKCS#12, with the CA), and the certificate
#   server.p12                  the same kind of file for a TLS server certificate: no code signing
#   tsa.pem, tsa.key, tsa.cnf   a time-stamping certificate (timeStamping) and the configuration
#                               of `openssl ts -reply` (tests/signing/time_stamp_server.py)
#
#   tests/signing/make_keys.sh DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
umask 077
mkdir -p "$1"
cd "$1"

openssl_quiet() { openssl "$@" >/dev/null 2>&1 || { openssl "$@"; exit 1; }; }

openssl rand -hex 24 >password
openssl rand -hex 24 >wrong-password
openssl_quiet req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=TA signing test CA $(date -u +%s)-$$" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign"

leaf() {  # name subject extendedKeyUsage
  printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
    "$3" >"$1.ext"
  openssl_quiet req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
  openssl_quiet x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.pem"
}
leaf maker "/CN=Test Maker Code Signing/O=Test Maker Ltd" codeSigning
leaf server "/CN=localhost/O=Test Maker Ltd" serverAuth
leaf tsa "/CN=TA test time-stamp authority" critical,timeStamping
for name in maker server; do
  openssl_quiet pkcs12 -export -inkey "$name.key" -in "$name.pem" -certfile ca.pem \
    -out "$name.p12" -passout file:password
  rm -f "$name.key"
done

echo 01 >tsa-serial
cat >tsa.cnf <<CNF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $PWD/tsa-serial
signer_cert = $PWD/tsa.pem
signer_key = $PWD/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3.999
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
