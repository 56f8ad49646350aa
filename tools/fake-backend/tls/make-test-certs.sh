#!/bin/sh
# Makes the throw-away certificate authority and the 127.0.0.1/localhost server
# certificate that the fake backend serves HTTPS with. Run at build time into the
# build tree, so no key is ever committed and every build has its own CA.
# Usage: make-test-certs.sh <output dir>
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/ca.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
x509_extensions = v3_ca
[dn]
CN = Quorbel Fake Backend Test CA
O = Quorbel tests
[v3_ca]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF

cat > "$tmp/server.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = 127.0.0.1
O = Quorbel tests
[v3_server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
authorityKeyIdentifier = keyid
subjectKeyIdentifier = hash
CNF

openssl req -x509 -new -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -keyout "$tmp/ca.key" -out "$tmp/ca.pem" -config "$tmp/ca.cnf" 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -sha256 \
  -keyout "$tmp/server.key" -out "$tmp/server.csr" -config "$tmp/server.cnf" 2>/dev/null
openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" \
  -CAcreateserial -CAserial "$tmp/ca.srl" -sha256 -days 825 \
  -extfile "$tmp/server.cnf" -extensions v3_server -out "$tmp/server.pem" 2>/dev/null

# The CA key is not kept: nothing may sign further certificates with it.
chmod 600 "$tmp/server.key"
mv "$tmp/server.key" server.key
mv "$tmp/server.pem" server.pem
mv "$tmp/ca.pem" ca.pem
