#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample packages, starts the sample catalogue
# server on 127.0.0.1:8443 and runs the catalogue client in this terminal against it. The server stops when the client ends, however
# it ends; the script exits with the client's status.
#   scripts/demo.sh [arguments for the client...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" normal

state=${XDG_STATE_HOME:-$HOME/.local/state}/corvanta
certs=$state/certs
server_dir=$root/build/normal/tools/catalogue-server
server_log=$state/catalogue-server.log
port=8443

# The local certificate authority and the server's certificate, made on the first run.
"$root/tools/catalogue-server/make-certs.sh" "$certs"

# The sample packages, signed by a publisher certificate made on the first run, which the
# package manager is told to trust (its folder of trusted publishers).
publisher=$state/publisher
trusted=${XDG_CONFIG_HOME:-$HOME/.config}/corvanta/trusted-publishers
"$root/tools/package-tool/make-publisher.sh" "$publisher"
mkdir -p "$trusted"
cmp -s "$publisher/publisher.pem" "$trusted/corvanta-sample-publisher.pem" ||
  cp "$publisher/publisher.pem" "$trusted/corvanta-sample-publisher.pem"
"$root/tools/catalogue-server/make-sample-packages.sh" "$server_dir/data" \
  "$root/build/normal/tools/package-tool/make-package" "$publisher"

run=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-demo.XXXXXX")
server_pid=
stop_server() {
  if [[ -n "$server_pid" ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    # It stops within a few seconds; one that does not is not waited for forever.
    for ((tries = 50; tries > 0; tries--)); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
  rm -rf "$run"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The client owns the terminal, so what the server says goes to its log.
"$server_dir/catalogue-server" --data "$server_dir/data" --cert "$certs/server.pem" --key "$certs/server.key" \
  --host 127.0.0.1 --port "$port" --quiet --ready-file "$run/ready" </dev/null 2>"$server_log" &
server_pid=$!

for ((tries = 100; tries > 0; tries--)); do
  [[ -s "$run/ready" ]] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    wait "$server_pid" 2>/dev/null || true
    server_pid=
    break
  fi
  sleep 0.1
done
if [[ ! -s "$run/ready" ]]; then
  echo "demo: the catalogue server did not start on 127.0.0.1:$port (is the port taken by another program?)" >&2
  if [[ -s "$server_log" ]]; then sed 's/^/demo:   /' "$server_log" >&2; fi
  echo "demo: its log is $server_log" >&2
  exit 1
fi

# The client adds SSL_CERT_FILE to the system's trust store, so it trusts the local authority.
status=0
SSL_CERT_FILE="$certs/ca.pem" "$root/build/normal/app/corvanta" "$@" || status=$?
exit "$status"
