#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate signed by it, for the local
# HTTPS servers of the demo and the tests:
#   make-test-ca.sh <folder> [subjectAltName]
# writes <folder>/ca.pem (trust this), ca.key, server.pem and server.key. The server certificate
# names 127.0.0.1 and localhost unless another subjectAltName is given (e.g. "DNS:other.example",
# for a certificate that names the wrong host). Every run makes a new authority.
set -euo pipefail

dir=${1:?usage: make-test-ca.sh <folder> [subjectAltName]}
san=${2:-IP:127.0.0.1,DNS:localhost}

mkdir -p "$dir"
umask 077
work=$(mktemp -d "$dir/.make-ca.XXXXXX")
trap 'rm -rf "$work"' EXIT

key_args=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)

openssl req -x509 "${key_args[@]}" -keyout "$work/ca.key" -out "$work/ca.pem" -days 30 \
  -subj "/CN=Vantoria Test Authority $(openssl rand -hex 4)" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

openssl req -new "${key_args[@]}" -keyout "$work/server.key" -out "$work/server.csr" \
  -subj "/CN=vantoria-test-server" 2>/dev/null

printf 'subjectAltName=%s\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
  "$san" > "$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -set_serial "0x$(openssl rand -hex 8)" -days 30 -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null

chmod 644 "$work/ca.pem" "$work/server.pem"
for f in ca.pem ca.key server.pem server.key; do mv -f "$work/$f" "$dir/$f"; done
