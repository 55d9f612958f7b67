#!/usr/bin/env bash
# The real program in a virtual X server: the window's title, size, class and
# size limits, a first frame with the sidebar drawn, a click on a sidebar
# entry, a white LED's glow on the button-box picture as bright as only
# premultiplied blending draws it, a clean exit soon after closing; then the
# same window on a display at 200 % (Xft.dpi 192, content scale 2): 2760 x
# 1560 pixels for its 1380 x 780 points, laid out and clicked in points; and
# without a display, one "Error: " line and exit status 1. No GLFW error line
# on a start. Nothing of the program's is left in the cache folders.
# Usage: smoke_xvfb.sh BUILD-DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_session.bash"
mkdir -p "$tmp/home" "$tmp/work"

# --- without a display -------------------------------------------------------
(cd "$tmp/work" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/home" timeout 60 "$bin" >"$tmp/out0" 2>"$tmp/err0")
rc=$?
[ "$rc" -eq 1 ] || fail "without a display the exit status is $rc, not 1"
# The window system's failure is printed once, in the "Error: " line.
[ "$(grep -c . "$tmp/err0")" -eq 1 ] && grep -q '^Error: failed to start the window system: ' "$tmp/err0" ||
  fail "without a display stderr is not one 'Error: ' line: $(cat "$tmp/err0")"

# --- a virtual display ---------------------------------------------------------
cc -o "$tmp/close_window" "$here/close_window.c" -lX11 || fail "cannot build close_window"
# Room for the window at content scale 2.
start_xvfb 2800x1600

# The button box's default profile as a user may have stored it: LED 5 (in
# the middle of the second row from the bottom) white, every other LED black.
led_profile=$tmp/config/dravelon-trelmar/profiles/button_box
mkdir -p "$led_profile"
{
  printf '[button_box]\nled_brightness = 30\ncolors = ['
  for i in $(seq 0 28); do
    [ "$i" -gt 0 ] && printf ', '
    if [ "$i" -eq 5 ]; then printf '"#FFFFFFFF"'; else printf '"#FF000000"'; fi
  done
  printf ']\n'
} >"$led_profile/Default Profile.toml"

(cd "$tmp/work" && exec env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
  "$bin" extra arguments are ignored >"$tmp/out" 2>"$tmp/err") &
app_pid=$!

wid=$(timeout 60 xdotool search --sync --name '^Dravelon Trelmar$' | head -1)
[ -n "$wid" ] || fail "no window appeared"

title=$(xdotool getwindowname "$wid")
[ "$title" = "Dravelon Trelmar" ] || fail "title is '$title'"
info=$(xwininfo -id "$wid")
grep -q 'Width: 1380$' <<<"$info" || fail "width: $(grep Width <<<"$info")"
grep -q 'Height: 780$' <<<"$info" || fail "height: $(grep Height <<<"$info")"
class=$(xprop -id "$wid" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "Dravelon Trelmar", "Dravelon Trelmar"' ] || fail "class: $class"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
grep -q 'minimum size: 1380 by 780' <<<"$hints" || fail "minimum size: $hints"
grep -q 'maximum size: 1380 by 780' <<<"$hints" || fail "maximum size: $hints"
wx=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")

# The first frame: the page background is drawn (not black) and the
# highlighted home entry of the sidebar differs from it.
frame_drawn() { shot; page=$(pixel 1372 772); [ "$page" != "0 0 0" ]; }
wait_for 60 frame_drawn || fail "no frame was drawn"
home=$(pixel 8 160)
[ "$home" != "$page" ] && [ "$home" != "0 0 0" ] || fail "sidebar home entry $home, page $page"
settings=$(pixel 8 600)
[ "$settings" = "$page" ] || fail "settings entry $settings before the click, page $page"

# A click on the settings entry moves the highlight there.
xdotool mousemove --window "$wid" 65 600 click 1 || fail "xdotool click"
highlight_moved() { shot; [ "$(pixel 8 600)" = "$home" ] && [ "$(pixel 8 160)" = "$page" ]; }
wait_for 30 highlight_moved || fail "the highlight did not move to the settings entry: $(pixel 8 600) / $(pixel 8 160)"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"

# The button-box page, no device connected: the picture shows the stored
# colours. At an LED's centre its 60 % glow and its 30 % core lie over the
# picture's recess (value B) and under the top picture's translucent cap.
# Premultiplied, white's glow (203, 203, 203, 153) and core (149, 149, 149,
# 77) give at least 149 + 0.7 x 203 > 255 before the cap. Drawn straight,
# both clip to white at alphas 0.6 and 0.3 and give 184 + 0.28 B, while
# black's give 0.28 B in either blending; the cap passes at most the whole
# difference. So a straight draw leaves the white centre no more than 184
# above the black one, and the premultiplied one goes well beyond.
xdotool mousemove --window "$wid" 65 483 click 1 || fail "xdotool click on the button box entry"
# The page is drawn from the frame of the click, the highlight from the next.
button_box_shown() { shot; [ "$(pixel 8 483)" = "$home" ]; }
wait_for 30 button_box_shown || fail "the button-box entry was not highlighted: $(pixel 8 483)"
# The centres of LED 5 (350.6, 526.9) and LED 4 (282.8, 526.9) as the page
# lays the picture out in a 1380 x 780 window.
read -r white _ < <(pixel 350 526)
read -r black _ < <(pixel 282 526)
[ "$white" -gt $((black + 184)) ] || fail "white LED centre $white, black $black: no brighter than straight alpha"

# Closing the window ends the program with status 0. It takes the frame in
# progress, the renderer's teardown and at most one second for the device
# worker's queued commands; the limit is ten seconds so that a loaded machine
# (sanitizers, a parallel test run on two cores) cannot fail it, while a
# program that waits on a thread that never ends still does.
close_and_wait() {
  "$tmp/close_window" "$wid" || fail "close_window"
  local start rc
  start=$(now_ms)
  while kill -0 "$app_pid" 2>/dev/null; do
    [ $(($(now_ms) - start)) -lt 10000 ] || fail "still running ten seconds after the close"
    sleep 0.02
  done
  wait "$app_pid"
  rc=$?
  app_pid=
  [ "$rc" -eq 0 ] || fail "exit status $rc after closing"
  if grep -q -e '^Error' -e 'GLFW error' "$tmp/err"; then fail "error output: $(cat "$tmp/err")"; fi
}
close_and_wait

# --- content scale 2 -------------------------------------------------------------
# GLFW takes an X display's content scale from the Xft.dpi resource (over
# 96), which it reads from the root window's RESOURCE_MANAGER at its start.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192" || fail "cannot set Xft.dpi"
(cd "$tmp/work" && exec env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" "$bin" >"$tmp/out" 2>"$tmp/err") &
app_pid=$!
wid=$(timeout 60 xdotool search --sync --name '^Dravelon Trelmar$' | head -1)
[ -n "$wid" ] || fail "no window appeared at scale 2"
info=$(xwininfo -id "$wid")
grep -q 'Width: 2760$' <<<"$info" || fail "width at scale 2: $(grep Width <<<"$info")"
grep -q 'Height: 1560$' <<<"$info" || fail "height at scale 2: $(grep Height <<<"$info")"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
grep -q 'minimum size: 2760 by 1560' <<<"$hints" || fail "minimum size at scale 2: $hints"
grep -q 'maximum size: 2760 by 1560' <<<"$hints" || fail "maximum size at scale 2: $hints"
wx=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
# The same points as above, two pixels each: the sidebar keeps its 130
# points, the entries their 110.
frame_drawn2() { shot; page=$(pixel 2744 1544); [ "$page" != "0 0 0" ]; }
wait_for 60 frame_drawn2 || fail "no frame was drawn at scale 2"
home=$(pixel 16 320)
[ "$home" != "$page" ] && [ "$home" != "0 0 0" ] || fail "scale 2: sidebar home entry $home, page $page"
[ "$(pixel 16 1200)" = "$page" ] || fail "scale 2: settings entry $(pixel 16 1200) before the click, page $page"
# The pointer in pixels reaches the toolkit in points.
xdotool mousemove --window "$wid" 130 1200 click 1 || fail "xdotool click at scale 2"
highlight_moved2() { shot; [ "$(pixel 16 1200)" = "$home" ] && [ "$(pixel 16 320)" = "$page" ]; }
wait_for 30 highlight_moved2 || fail "scale 2: the highlight did not move to the settings entry"
close_and_wait
# The second start had no XDG_CACHE_HOME: the home folder's cache is the one.
for cache in "$tmp/cache" "$tmp/home/.cache"; do
  [ ! -e "$cache/dravelon-trelmar" ] || fail "the program wrote below $cache: $(ls -R "$cache/dravelon-trelmar")"
done
echo "smoke: ok"
