#!/usr/bin/env bash
# Makes the certificates the sample catalogue server and its clients use:
#   ca.pem, ca.key          a local certificate authority
#   server.pem, server.key  a server certificate for DNS:localhost and IP:127.0.0.1, signed by it
#   make-certs.sh [DIR]     DIR defaults to ${XDG_STATE_HOME:-$HOME/.local/state}/corvanta/certs
# What is already there and still good is kept, so a second run changes nothing and clients
# that trust ca.pem keep trusting the server. Keys are EC P-256, readable by their owner only.
set -euo pipefail

dir=${1:-${XDG_STATE_HOME:-$HOME/.local/state}/corvanta/certs}
days=825
# A server certificate this close to its end is made again.
renew_seconds=$((7 * 24 * 3600))

die() {
  echo "make-certs: $*" >&2
  exit 1
}
command -v openssl >/dev/null || die "the openssl command is not installed (scripts/setup.sh installs it)"

umask 077
mkdir -p "$dir" || die "cannot create the folder $dir"
chmod 700 "$dir"
dir=$(cd "$dir" && pwd)

work=$(mktemp -d "$dir/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/openssl.cnf" <<'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
[ca_ext]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
EOF

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>"$work/err" || die "openssl could not make a key: $(cat "$work/err")"; }
serial() { echo "0x$(openssl rand -hex 16)"; }

# A file pair is good when both files are there, the certificate belongs to the key and it
# is not about to expire.
pair_ok() {
  local cert=$1 key=$2
  [[ -s "$cert" && -s "$key" ]] || return 1
  openssl x509 -in "$cert" -noout -checkend "$renew_seconds" >/dev/null 2>&1 || return 1
  [[ "$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null)" == "$(openssl pkey -in "$key" -pubout 2>/dev/null)" ]]
}

made_ca=0
if ! pair_ok "$dir/ca.pem" "$dir/ca.key"; then
  new_key "$work/ca.key"
  openssl req -new -x509 -config "$work/openssl.cnf" -extensions ca_ext -key "$work/ca.key" \
    -subj "/O=Corvanta/CN=Corvanta local certificate authority" -days "$days" -sha256 -set_serial "$(serial)" \
    -out "$work/ca.pem" 2>"$work/err" || die "openssl could not make the certificate authority: $(cat "$work/err")"
  mv -f "$work/ca.key" "$dir/ca.key"
  mv -f "$work/ca.pem" "$dir/ca.pem"
  made_ca=1
  echo "make-certs: made a local certificate authority in $dir" >&2
fi

server_ok() {
  ((made_ca == 0)) || return 1
  pair_ok "$dir/server.pem" "$dir/server.key" || return 1
  openssl verify -x509_strict -CAfile "$dir/ca.pem" -purpose sslserver -verify_hostname localhost -verify_ip 127.0.0.1 \
    "$dir/server.pem" >/dev/null 2>&1
}

if ! server_ok; then
  new_key "$work/server.key"
  openssl req -new -config "$work/openssl.cnf" -key "$work/server.key" -subj "/O=Corvanta/CN=localhost" \
    -out "$work/server.csr" 2>"$work/err" || die "openssl could not make the certificate request: $(cat "$work/err")"
  openssl x509 -req -in "$work/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -set_serial "$(serial)" \
    -days "$days" -sha256 -extfile "$work/openssl.cnf" -extensions server_ext -out "$work/server.pem" \
    2>"$work/err" || die "openssl could not sign the server certificate: $(cat "$work/err")"
  mv -f "$work/server.key" "$dir/server.key"
  mv -f "$work/server.pem" "$dir/server.pem"
  echo "make-certs: made a server certificate for localhost and 127.0.0.1 in $dir" >&2
fi

chmod 600 "$dir/ca.key" "$dir/server.key"
chmod 644 "$dir/ca.pem" "$dir/server.pem"
