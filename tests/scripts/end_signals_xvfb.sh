#!/usr/bin/env bash
# The end of a desktop session (SIGTERM), Ctrl-C (SIGINT) and a closed
# terminal (SIGHUP) as the real program in a virtual X server takes them: a
# theme picked on the settings page, then the signal, and the program ends
# as after the window manager's close, with status 0 and Settings.toml
# holding the new theme. A second signal while it closes ends it at once, by
# that signal's default action; one the program was started with ignored
# (nohup) stays ignored.
# Usage: end_signals_xvfb.sh BUILD-DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_session.bash"

start_xvfb
for sig in TERM INT HUP; do
  config=$tmp/config-$sig
  start_program "$config"
  pick_light_theme
  kill -s "$sig" "$app_pid"
  wait_program_end 10
  [ "$rc" -eq 0 ] || fail "exit status $rc after SIG$sig"
  grep -qx 'theme = "Light"' "$config/dravelon-trelmar/Settings.toml" ||
    fail "after SIG$sig Settings.toml holds: $(cat "$config/dravelon-trelmar/Settings.toml" 2>&1)"
  if grep -q '^Error' "$tmp/err"; then fail "error output after SIG$sig: $(cat "$tmp/err")"; fi
done

# Started with SIGHUP ignored, as nohup starts it: the SIGHUP is not taken,
# so the SIGTERM after it is the first signal and closes the window.
start_program "$tmp/config-nohup" --ignore-signal=HUP
kill -s HUP "$app_pid"
kill -s TERM "$app_pid"
wait_program_end 10
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGHUP and SIGTERM with SIGHUP ignored"

# Two signals of different kinds (two of one kind may arrive as one): the
# second comes while the program closes and ends it, by SIGINT (130) or, if
# the kernel hands the two over the other way round, SIGTERM (143).
start_program "$tmp/config-twice"
kill -s TERM "$app_pid"
kill -s INT "$app_pid"
wait_program_end 10
[ "$rc" -eq 130 ] || [ "$rc" -eq 143 ] || fail "exit status $rc after two signals, not 130 or 143"
echo "end_signals: ok"
