#!/usr/bin/env bash
# The real program in a virtual X server that goes away (the session ended,
# Xwayland died): a theme picked on the settings page, then the server is
# killed. The program ends as after a close, without drawing: Settings.toml
# holds the new theme and no temporary file of it is left; standard error
# holds one line, and the exit status is 1.
# Usage: lost_display_xvfb.sh BUILD-DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_session.bash"

start_xvfb
config=$tmp/config
start_program "$config"
pick_light_theme
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=
wait_program_end 20
[ "$rc" -eq 1 ] || fail "exit status $rc after the display went, not 1"
[ "$(cat "$tmp/err")" = "Error: lost the connection to the display" ] || fail "standard error: $(cat "$tmp/err")"
grep -qx 'theme = "Light"' "$config/dravelon-trelmar/Settings.toml" ||
  fail "Settings.toml holds: $(cat "$config/dravelon-trelmar/Settings.toml" 2>&1)"
left=$(find "$config/dravelon-trelmar" -name '.Settings.toml.tmp-*')
[ -z "$left" ] || fail "left behind: $left"
echo "lost_display: ok"
