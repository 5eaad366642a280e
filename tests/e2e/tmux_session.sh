# The terminal tests' common ground, sourced after `set -euo pipefail` by a script that
# has set `name` (the script's name in its messages) and `session` (the tmux session's):
# a temporary folder for the run, a tmux server of its own on a socket in that folder (so
# a test neither sees nor disturbs anyone else's sessions and leaves nothing behind), and
# the helpers that read the screen and press keys, and the catalogue server's start.
: "${name:?set name before sourcing tmux_session.sh}" "${session:?set session before sourcing tmux_session.sh}"
command -v tmux >/dev/null || { echo "$name: tmux is not installed" >&2; exit 2; }

tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
tmp=$(mktemp -d)
server_pid=
tmux_() { tmux -S "$tmp/tmux.socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# The last screen, and the application's stderr where a script sent it to "$tmp/app.stderr",
# go with the message: they are what shows why.
fail() {
  echo "$name: FAILED: $*" >&2
  if [[ -f "$tmp/screen" ]]; then echo "--- last screen ---" >&2; cat "$tmp/screen" >&2; fi
  if [[ -s "$tmp/app.stderr" ]]; then echo "--- the application's stderr ---" >&2; cat "$tmp/app.stderr" >&2; fi
  exit 1
}
capture() { tmux_ capture-pane -p -t "$session" "$@" >"$tmp/screen" 2>/dev/null || true; }
# wait_for SECONDS COMMAND...: polls COMMAND every tenth of a second until it succeeds.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
screen_shows() { capture; grep -qF -- "$1" "$tmp/screen"; }
# expect_screen SECONDS TEXT WHY: fails with WHY unless TEXT shows within SECONDS.
expect_screen() { wait_for "$1" screen_shows "$2" || fail "$3 (waited for '$2')"; }
keys() { tmux_ send-keys -t "$session" "$@"; }
# start_server SERVER DATA [OPTION...]: the catalogue server on 127.0.0.1:8443 (the address
# the application is built for) with certificates that "$tmp/certs" holds, its stderr in
# "$tmp/server.log"; returns once it listens. The cleanup ends it.
start_server() {
  local binary=$1 data=$2
  shift 2
  "$binary" --data "$data" --cert "$tmp/certs/server.pem" --key "$tmp/certs/server.key" \
    --host 127.0.0.1 --port 8443 --ready-file "$tmp/ready" "$@" </dev/null 2>"$tmp/server.log" &
  server_pid=$!
  wait_for 10 test -s "$tmp/ready" ||
    fail "the catalogue server did not start on 127.0.0.1:8443 (is the port taken?): $(cat "$tmp/server.log")"
}
# The scripts start the application so that its exit status lands in "$tmp/status".
app_exited() { [[ -s "$tmp/status" ]]; }
