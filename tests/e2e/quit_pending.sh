#!/usr/bin/env bash
# Quitting with work pending, in a real terminal (a detached tmux session): the catalogue
# server accepts the list request and never answers it; the load key starts the load,
# `q` quits at once with exit status 0, without waiting out the HTTP time limit, and with
# no sanitizer report on stderr (in a sanitizer build).
#   quit_pending.sh <application> <catalogue-server> <sample data folder>
set -euo pipefail

app=${1:?usage: quit_pending.sh <application> <catalogue-server> <data folder>}
server=${2:?usage}
data=${3:?usage}
here=$(cd "$(dirname "$0")" && pwd)
name=quit_pending
session="corvanta-quit-$$"
# shellcheck source=tmux_session.sh
source "$here/tmux_session.sh"

request_stalled() { grep -qF "GET /api/apps: stalled" "$tmp/server.log"; }

# Nothing of the user's own is read or written: the package store and settings live here.
export XDG_DATA_HOME="$tmp/data-home" XDG_CONFIG_HOME="$tmp/config-home" XDG_STATE_HOME="$tmp/state-home"
"$tools/catalogue-server/make-certs.sh" "$tmp/certs" >/dev/null 2>&1 || fail "could not make the certificates"

start_server "$server" "$data" --stall /api/apps

# stderr goes to a file of its own: the terminal stays the application's, and a sanitizer
# report (which a sanitizer build writes there) can be found afterwards.
tmux_ new-session -d -x 100 -y 30 -s "$session" \
  "env SSL_CERT_FILE='$tmp/certs/ca.pem' sh -c '\"\$0\" 2>\"\$2\"; echo \"exit:\$?\" > \"\$1\"' '$app' '$tmp/status' '$tmp/app.stderr'"
wait_for 20 screen_shows "App version: " || fail "the page did not appear"

# The focus starts on the load button.
keys Enter
wait_for 20 request_stalled || fail "the list request never reached the server: $(cat "$tmp/server.log")"
screen_shows "(no entries)" || fail "the list is not empty while the load waits"

keys q
# Far less than the HTTP client's time limit (100 seconds): the quit must not wait for it.
wait_for 10 app_exited || fail "the application did not end soon after q while the load was waiting"
status=$(cat "$tmp/status")
[[ "$status" == "exit:0" ]] || fail "the application ended with '$status' after q, expected exit:0"
if grep -qE "AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|ThreadSanitizer|runtime error:" \
  "$tmp/app.stderr"; then
  fail "a sanitizer reported a fault"
fi

echo "quit_pending: passed"
