# Helpers of the scripts that run the real program in a virtual X server
# (sourced, so CTest does not take it for a test of its own). The sourcing
# script's first argument is the build folder: `bin` is the program there,
# and `tmp` a temporary folder, removed at the end.

build=${1:?usage: $(basename "$0") BUILD-DIR}
bin=$(cd "$build" 2>/dev/null && pwd)/trelmar
[ -x "$bin" ] || { echo "$(basename "$0" .sh): $bin is missing"; exit 1; }
tmp=$(mktemp -d)

xvfb_pid=
app_pid=
watch_pid=
cleanup() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
test_name=${test_name:-$(basename "$0" .sh)}
source "$(dirname "${BASH_SOURCE[0]}")/../support/script_steps.bash"

export ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1

# A virtual X server on a free display number (-displayfd) with a screen of
# WIDTHxHEIGHT (default room for a 1380 x 780 window); DISPLAY names it.
# -noreset keeps the root window's resources (Xft.dpi) when the last client
# has gone.
start_xvfb() {
  exec 9>"$tmp/display"
  Xvfb -displayfd 9 -noreset -screen 0 "${1:-1400x800}x24" -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 9>&-
  # Should the script be killed outright (no trap runs), the server still goes.
  (while kill -0 $$ 2>/dev/null; do sleep 1; done; kill "$xvfb_pid" 2>/dev/null) &
  watch_pid=$!
  wait_for 30 test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  export DISPLAY=:$(head -1 "$tmp/display")
}

# Starts the program with CONFIG-HOME as its XDG_CONFIG_HOME and the three
# end signals at their default (a background job of a script starts with
# SIGINT ignored, which the program keeps), then the options of env(1) that
# follow; sets app_pid, and wid, wx and wy once its window is there. Its
# output goes to $tmp/out and $tmp/err.
start_program() {
  local config=$1
  shift
  mkdir -p "$tmp/home" "$tmp/work" "$config"
  (cd "$tmp/work" && exec env --default-signal=TERM,INT,HUP "$@" HOME="$tmp/home" XDG_CONFIG_HOME="$config" \
    "$bin" >"$tmp/out" 2>"$tmp/err") &
  app_pid=$!
  wid=$(timeout 60 xdotool search --sync --name '^Dravelon Trelmar$' | head -1)
  [ -n "$wid" ] || fail "no window appeared"
  local info
  info=$(xwininfo -id "$wid")
  wx=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  wy=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
}

# Waits at most SECONDS for the program to end; sets rc to its exit status.
wait_program_end() {
  local start
  start=$(now_ms)
  while kill -0 "$app_pid" 2>/dev/null; do
    [ $(($(now_ms) - start)) -lt $(($1 * 1000)) ] || fail "still running $1 seconds later"
    sleep 0.02
  done
  wait "$app_pid"
  rc=$?
  app_pid=
}

# Pixels of a root screenshot (xwd format: 100-byte big-endian header, the
# window name, the colour map, then the rows).
shot() { xwd -root -silent >"$tmp/shot.xwd"; read -r -a xwd_header < <(od -An -tu4 --endian=big -N100 -v -w100 "$tmp/shot.xwd"); }
pixel() {  # x y (window coordinates) -> "r g b"
  local hsize=${xwd_header[0]} order=${xwd_header[7]} bpp=${xwd_header[11]} bpl=${xwd_header[12]} ncolors=${xwd_header[19]}
  local off=$((hsize + ncolors * 12 + ($2 + wy) * bpl + ($1 + wx) * bpp / 8))
  read -r -a px < <(od -An -tu1 -j "$off" -N 3 -v "$tmp/shot.xwd")
  if [ "$order" -eq 0 ]; then echo "${px[2]} ${px[1]} ${px[0]}"; else echo "${px[0]} ${px[1]} ${px[2]}"; fi
}

# In a window of 1380 x 780 pixels: the settings page, then its theme card's
# Light button; returns once the light theme is drawn (Settings.toml is
# being written then).
pick_light_theme() {
  local dark
  frame_drawn() { shot; dark=$(pixel 1372 772); [ "$dark" != "0 0 0" ]; }
  wait_for 60 frame_drawn || fail "no frame was drawn"
  xdotool mousemove --window "$wid" 65 600 click 1 || fail "xdotool click on the settings entry"
  settings_shown() { shot; [ "$(pixel 8 600)" != "$dark" ]; }
  wait_for 30 settings_shown || fail "the settings entry was not highlighted"
  xdotool mousemove --window "$wid" 1110 285 click 1 || fail "xdotool click on Light"
  light_drawn() { shot; [ "$(pixel 1372 772)" != "$dark" ]; }
  wait_for 30 light_drawn || fail "the light theme was not drawn"
}
