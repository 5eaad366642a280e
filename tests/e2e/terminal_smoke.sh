#!/usr/bin/env bash
# Drives the application in a real terminal (a detached tmux session) the way a person
# would: it starts, shows its version and the load button, takes Tab, and quits with `q`
# with exit status 0. Then, without a terminal, it must refuse with its one-line message.
#   terminal_smoke.sh <path of the application binary>
set -euo pipefail

app=${1:?usage: terminal_smoke.sh <application binary>}
[[ -x "$app" ]] || { echo "terminal_smoke: $app is not an executable" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
name=terminal_smoke
session="corvanta-smoke-$$"
# shellcheck source=tmux_session.sh
source "$here/tmux_session.sh"

# The focused text (reverse video) of the screen, one line per focused row.
focused_text() {
  tmux_ capture-pane -p -e -t "$session" 2>/dev/null |
    grep -o $'\e\\[7m[^\e]*' | sed $'s/^\e\\[7m//' || true
}
focus_is_not() { [[ "$(focused_text)" != "$1" ]]; }
app_exited() { [[ -s "$tmp/status" ]]; }

# --- in a terminal -------------------------------------------------------------------
tmux_ new-session -d -x 100 -y 30 -s "$session" \
  "sh -c '\"\$0\"; echo \"exit:\$?\" > \"\$1\"' '$app' '$tmp/status'"

wait_for 20 screen_shows "App version: " || fail "the version never appeared"
screen_shows "Load featured apps" || fail "the load button is not shown"

before=$(focused_text)
[[ "$before" == *"Load featured apps"* ]] || fail "the focus did not start on the load button (focused: '$before')"
keys Tab
wait_for 5 focus_is_not "$before" || fail "Tab did not move the focus"

keys q
wait_for 20 app_exited || fail "the application did not end after q"
status=$(cat "$tmp/status")
[[ "$status" == "exit:0" ]] || fail "the application ended with '$status' after q, expected exit:0"

# --- without a terminal --------------------------------------------------------------
set +e
message=$("$app" </dev/null 2>&1 >/dev/null)
code=$?
set -e
((code != 0)) || fail "without a terminal the application exited 0"
[[ "$message" == "corvanta: this application needs a terminal (stdin and stdout must be a terminal)" ]] ||
  fail "without a terminal it said '$message'"

echo "terminal_smoke: passed"
