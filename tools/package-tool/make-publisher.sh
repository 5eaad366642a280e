#!/usr/bin/env bash
# Makes the sample publisher's signing certificate and key, self-signed:
#   publisher.pem, publisher.key   CN=Corvanta Sample Publisher, EC P-256, SHA-256
#   make-publisher.sh DIR
# What is already there and still good is kept, so a second run changes nothing and the
# packages signed before stay valid. The key is readable by its owner only. A machine
# trusts the publisher once publisher.pem is in its trusted-publisher folder,
# ${XDG_CONFIG_HOME:-$HOME/.config}/corvanta/trusted-publishers.
set -euo pipefail

die() {
  echo "make-publisher: $*" >&2
  exit 1
}
(($# == 1)) || die "usage: make-publisher.sh DIR"
dir=$1
subject="/CN=Corvanta Sample Publisher"
days=825
# A certificate this close to its end is made again.
renew_seconds=$((7 * 24 * 3600))

command -v openssl >/dev/null || die "the openssl command is not installed (scripts/setup.sh installs it)"

umask 077
mkdir -p "$dir" || die "cannot create the folder $dir"
dir=$(cd "$dir" && pwd)

cert=$dir/publisher.pem
key=$dir/publisher.key

good() {
  [[ -s "$cert" && -s "$key" ]] || return 1
  openssl x509 -in "$cert" -noout -checkend "$renew_seconds" >/dev/null 2>&1 || return 1
  [[ "$(openssl x509 -in "$cert" -noout -subject -nameopt compat 2>/dev/null)" == "subject=$subject" ]] || return 1
  [[ "$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null)" == "$(openssl pkey -in "$key" -pubout 2>/dev/null)" ]]
}

if ! good; then
  work=$(mktemp -d "$dir/.work.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cat >"$work/openssl.cnf" <<'CONF'
[req]
distinguished_name = dn
prompt = no
[dn]
[publisher_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
CONF
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/publisher.key" 2>"$work/err" ||
    die "openssl could not make a key: $(cat "$work/err")"
  openssl req -new -x509 -config "$work/openssl.cnf" -extensions publisher_ext -key "$work/publisher.key" \
    -subj "$subject" -days "$days" -sha256 -set_serial "0x$(openssl rand -hex 16)" -out "$work/publisher.pem" \
    2>"$work/err" || die "openssl could not make the certificate: $(cat "$work/err")"
  mv -f "$work/publisher.key" "$key"
  mv -f "$work/publisher.pem" "$cert"
  echo "make-publisher: made the publisher certificate $cert" >&2
fi

chmod 600 "$key"
chmod 644 "$cert"
