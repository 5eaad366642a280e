#!/usr/bin/env bash
# The whole road in a real terminal (a detached tmux session), as a person drives it:
# load the sample catalogue, open an entry's details and install it, install another by
# its install button, then stop the server and load again to see why nothing came.
# Everything the run makes (certificates, publisher, packages, the package store) lives
# in a temporary folder.
#   catalogue_road.sh <application> <catalogue-server> <make-package> <sample data folder>
set -euo pipefail

app=${1:?usage: catalogue_road.sh <application> <catalogue-server> <make-package> <data folder>}
server=${2:?usage}
make_package=${3:?usage}
data_source=${4:?usage}
here=$(cd "$(dirname "$0")" && pwd)
name=catalogue_road
session="corvanta-road-$$"
# shellcheck source=tmux_session.sh
source "$here/tmux_session.sh"

# --- what the demo makes on its first run, made here for this run only ---------------
export XDG_DATA_HOME="$tmp/data-home" XDG_CONFIG_HOME="$tmp/config-home" XDG_STATE_HOME="$tmp/state-home"
"$tools/catalogue-server/make-certs.sh" "$tmp/certs" >/dev/null 2>&1
"$tools/package-tool/make-publisher.sh" "$tmp/publisher" >/dev/null 2>&1
mkdir -p "$XDG_CONFIG_HOME/corvanta/trusted-publishers"
cp "$tmp/publisher/publisher.pem" "$XDG_CONFIG_HOME/corvanta/trusted-publishers/"
cp -r "$data_source" "$tmp/catalogue"
rm -f "$tmp/catalogue"/appx/*.appx  # packages of this run's own publisher only
"$tools/catalogue-server/make-sample-packages.sh" "$tmp/catalogue" "$make_package" "$tmp/publisher" 2>/dev/null

start_server "$server" "$tmp/catalogue" --quiet

tmux_ new-session -d -x 120 -y 45 -s "$session" \
  "env SSL_CERT_FILE='$tmp/certs/ca.pem' sh -c '\"\$0\"; echo \"exit:\$?\" > \"\$1\"' '$app' '$tmp/status'"
expect_screen 20 "App version: 1.0.0" "the page did not appear"

# --- the featured list ---------------------------------------------------------------
keys Enter
expect_screen 20 "Café Notizen" "the load button did not list the catalogue"
screen_shows "Margarethe Voss" || fail "the entry's author is not shown"
screen_shows "https://localhost:8443/app_icons/cafe-notizen.svg" || fail "the entry's icon location is not shown"

# --- details, then Install -------------------------------------------------------------
keys Tab
keys Enter
expect_screen 10 "Café Notizen by Margarethe Voss" "the details dialog did not open"
screen_shows "Downloads: " || fail "the details dialog shows no download count"
screen_shows "[ Install ]  [ Close ]" || fail "the details dialog has not its two commands"
keys Enter
expect_screen 30 "Installed Café Notizen by Margarethe Voss!" "the installation was not reported"
keys Enter
[[ -s "$XDG_DATA_HOME/corvanta/packages/Corvanta.Sample.cafe-notizen/current" ]] ||
  fail "the installed package is not in the package store"

# --- another entry by its install button ------------------------------------------------
keys Down
keys Tab
keys Enter
expect_screen 20 "Do you want to install 日記帳 by 坂本 陽翔?" "the install button did not ask"
screen_shows "[ Yes ]  [ No ]" || fail "the question has not its two commands"
keys Enter
expect_screen 30 "Installed 日記帳 by 坂本 陽翔!" "the second installation was not reported"
keys Escape
[[ -s "$XDG_DATA_HOME/corvanta/packages/Corvanta.Sample.nikkicho/current" ]] ||
  fail "the second package is not in the package store"

# --- the server goes away: a load says why and the application goes on ------------------
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=
keys Tab
keys Enter
expect_screen 20 "could not connect to localhost:8443: connection refused" "no banner said why the load failed"
screen_shows "(no entries)" || fail "the list is not empty after the failed load"

keys q
wait_for 20 app_exited || fail "the application did not end after q"
[[ "$(cat "$tmp/status")" == "exit:0" ]] || fail "the application ended with '$(cat "$tmp/status")', expected exit:0"
echo "catalogue_road: passed"
