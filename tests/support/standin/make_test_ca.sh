#!/usr/bin/env bash
# Generates the test CA and the certificates of the stand-in notes service into $1:
#   ca.pem / ca.key            the test CA (the client of a test build trusts ca.pem)
#   server.pem / server.key    127.0.0.1 and localhost, signed by the test CA
#   wrong-host.pem / .key      signed by the test CA for another host name only
#   untrusted.pem / .key       127.0.0.1, signed by a CA nobody trusts
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

new_ca() {  # name subject
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 3650 \
    -keyout "$1.key" -out "$1.pem" -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

new_leaf() {  # name ca subject-alt-names
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 \
    -keyout "$1.key" -out "$tmp/$1.csr" -subj "/CN=memoquill stand-in" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' \
    "$3" >"$tmp/$1.ext"
  openssl x509 -req -in "$tmp/$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -CAserial "$tmp/$2.srl" \
    -sha256 -days 3650 -extfile "$tmp/$1.ext" -out "$1.pem" 2>/dev/null
}

new_ca ca "/CN=memoquill test CA"
new_leaf server ca "IP:127.0.0.1,DNS:localhost"
new_leaf wrong-host ca "DNS:notes.wrong-host.example"
new_ca "$tmp/other-ca" "/CN=memoquill untrusted CA"
cp "$tmp/other-ca.pem" other-ca.pem
cp "$tmp/other-ca.key" other-ca.key
new_leaf untrusted other-ca "IP:127.0.0.1,DNS:localhost"
rm -f other-ca.key
