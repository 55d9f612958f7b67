#!/usr/bin/env bash
# The real program under a real Wayland compositor: Debian's weston, nested in
# Xvfb (weston's x11 backend, whose seat has a pointer and a keyboard), at
# output scale 1 and 2, with each GLFW library:
# - natively, on libglfw3-wayland unpacked into the build folder (not
#   installed over libglfw3) and found through LD_LIBRARY_PATH;
# - through Xwayland, on the libglfw3 the program links.
# Every frame is 1380 x 780 points with the fonts baked at the output's
# scale from the first frame on: natively 1380 x 780 pixels at scale 1 and
# 2760 x 1560 at scale 2, where a surface learns its scale only once it is
# on the output, after its first buffer, so the frames before are 1380 x 780
# pixels; through Xwayland, which shows X windows at one pixel a point,
# 1380 x 780 pixels at both. No GLFW error line on either start. Natively on
# a seat without a pointer (weston --no-input) the program starts, draws and
# makes no cursors (its window log says so, and only there); without a
# compositor it prints its one "Error: " line and ends with status 1.
# With TRELMAR_FRAME_REPORT set the program writes to standard error a line
# "frame N: W x H pixels, P x Q points, fonts at S" for the first frame and
# for each frame that differs from the one before.
# Usage: wayland_weston.sh BUILD-DIR
set -uo pipefail
build=${1:?usage: wayland_weston.sh BUILD-DIR}
build=$(cd "$build" 2>/dev/null && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bin=$build/trelmar
[ -x "$bin" ] || { echo "wayland: $bin is missing"; exit 1; }
command -v weston >/dev/null || { echo "wayland: weston is missing (scripts/packages.txt)"; exit 1; }

tmp=$(mktemp -d)
pids=()
watch_pid=
cleanup() {
  local i
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
test_name=wayland
source "$here/../support/script_steps.bash"

# --- libglfw3-wayland, unpacked once into the build folder --------------------
wayland_glfw=$build/glfw-wayland
if [ -z "$(find "$wayland_glfw" -name libglfw.so.3 2>/dev/null)" ]; then
  mkdir -p "$tmp/deb" && (cd "$tmp/deb" && apt-get download -qq libglfw3-wayland 2>"$tmp/apt.log") ||
    fail "cannot download libglfw3-wayland: $(cat "$tmp/apt.log")"
  rm -rf "$tmp/unpacked" && dpkg-deb -x "$tmp"/deb/libglfw3-wayland_*.deb "$tmp/unpacked" || fail "cannot unpack libglfw3-wayland"
  rm -rf "$wayland_glfw" && mv "$tmp/unpacked" "$wayland_glfw"
fi
wayland_lib=$(dirname "$(find "$wayland_glfw" -name libglfw.so.3 | head -1)")
nm -D "$wayland_lib/libglfw.so.3" | grep ' T glfwGetWaylandDisplay$' >/dev/null || fail "$wayland_lib/libglfw.so.3 is no Wayland library"

export ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$tmp/home" "$tmp/runtime" "$tmp/work"
chmod 700 "$tmp/runtime"
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
  XDG_RUNTIME_DIR="$tmp/runtime" TRELMAR_FRAME_REPORT=1 TRELMAR_LOG=window=info)

# --- without a compositor -----------------------------------------------------
(cd "$tmp/work" && "${run_env[@]}" WAYLAND_DISPLAY=none LD_LIBRARY_PATH="$wayland_lib" timeout 60 "$bin" >"$tmp/out" 2>"$tmp/err")
rc=$?
[ "$rc" -eq 1 ] || fail "without a compositor the exit status is $rc, not 1"
[ "$(grep -c . "$tmp/err")" -eq 1 ] && grep -q '^Error: failed to start the window system: Wayland: ' "$tmp/err" ||
  fail "without a compositor stderr is not one 'Error: ' line: $(cat "$tmp/err")"

# --- weston in Xvfb -------------------------------------------------------------
exec 9>"$tmp/display"
Xvfb -displayfd 9 -noreset -screen 0 3300x1900x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 9>&-
# Should this script be killed outright (no trap runs), the servers still go.
# Weston, its Xwayland and the program end with the X server they are
# clients of.
(while kill -0 $$ 2>/dev/null; do sleep 1; done; kill "${pids[0]}" 2>/dev/null) &
watch_pid=$!
wait_for 30 test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
xvfb_display=:$(head -1 "$tmp/display")

weston_pid=
# start_weston NAME SCALE [weston options]: an output of 1600 x 900 points.
start_weston() {
  local name=$1 scale=$2
  shift 2
  weston_log=$tmp/weston-$name.log
  DISPLAY=$xvfb_display XDG_RUNTIME_DIR="$tmp/runtime" weston --no-config --backend=x11-backend.so \
    --socket="$name" --width=1600 --height=900 --scale="$scale" "$@" >"$weston_log" 2>&1 &
  weston_pid=$!
  pids+=("$weston_pid")
  wait_for 30 test -S "$tmp/runtime/$name" || fail "weston did not start: $(tail -5 "$weston_log")"
}
stop_weston() { kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; weston_pid=; }

# run_program W H ENV...: starts the program, waits for a frame of W x H
# pixels, lets it draw a second more and ends it.
run_program() {
  local pattern="^frame [0-9]*: $1 x $2 pixels"
  shift 2
  # Emptied here, not by the background start, which may come after the
  # first look for the frame.
  : >"$tmp/err"
  (cd "$tmp/work" && exec "${run_env[@]}" "$@" "$bin" >"$tmp/out" 2>"$tmp/err") &
  local app=$!
  pids+=("$app")
  wait_for 90 grep -q "$pattern" "$tmp/err" || fail "no frame matching '$pattern'"
  sleep 1
  kill -0 "$app" 2>/dev/null || fail "the program ended by itself"
  kill "$app"
  wait "$app" 2>/dev/null
}

# check_frames PIXELS-W PIXELS-H SCALE [EARLY-W EARLY-H]: the frame lines of
# the last run. Every frame is 1380 x 780 points with fonts at SCALE and
# PIXELS in size, but for those before the first of that size, which may be
# EARLY.
check_frames() {
  local w=$1 h=$2 scale=$3 early=${4:-$1}x${5:-$2}
  local lines
  lines=$(grep '^frame ' "$tmp/err")
  [ -n "$lines" ] || fail "no frame line"
  grep -q '^frame 1: ' <<<"$lines" || fail "no line for the first frame: $lines"
  local line n size rest seen_final=0
  while read -r line; do
    [[ $line =~ ^frame\ ([0-9]+):\ ([0-9]+)\ x\ ([0-9]+)\ pixels,\ (.*)$ ]] || fail "frame line '$line'"
    n=${BASH_REMATCH[1]} size=${BASH_REMATCH[2]}x${BASH_REMATCH[3]} rest=${BASH_REMATCH[4]}
    [ "$rest" = "1380 x 780 points, fonts at $scale" ] || fail "frame $n: $rest"
    if [ "$size" = "${w}x$h" ]; then
      seen_final=1
    elif [ "$size" != "$early" ] || [ "$seen_final" -eq 1 ]; then
      fail "frame $n is $size pixels: $lines"
    fi
  done <<<"$lines"
  [ "$seen_final" -eq 1 ] || fail "never ${w} x $h pixels: $lines"
  if grep -q 'GLFW error' "$tmp/err"; then fail "GLFW error line: $(grep 'GLFW error' "$tmp/err")"; fi
  if grep -q '^Error' "$tmp/err"; then fail "error output: $(cat "$tmp/err")"; fi
  sizes+=("$(sed -n 's/^frame \([0-9]*\): \([0-9]* x [0-9]*\) pixels.*/\2 from frame \1/p' "$tmp/err" | paste -sd ',' | sed 's/,/, /g')")
}

sizes=()
no_pointer='the Wayland seat has no pointer'
for scale in 1 2; do
  start_weston "trelmar-$scale" "$scale" --xwayland
  w=$((1380 * scale)) h=$((780 * scale))
  run_program "$w" "$h" WAYLAND_DISPLAY="trelmar-$scale" LD_LIBRARY_PATH="$wayland_lib"
  # Frames before the surface is on the output have one pixel a point.
  check_frames "$w" "$h" "$scale" 1380 780
  ! grep -q "$no_pointer" "$tmp/err" || fail "the seat's pointer was not seen"
  echo "wayland: scale $scale, libglfw3-wayland: ${sizes[-1]}"
  # Weston starts Xwayland for the first X client and logs its display.
  x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$weston_log" | head -1)
  [ -n "$x_display" ] || fail "weston has no Xwayland: $(tail -5 "$weston_log")"
  run_program 1380 780 DISPLAY="$x_display"
  check_frames 1380 780 1
  echo "wayland: scale $scale, libglfw3 through Xwayland: ${sizes[-1]}"
  stop_weston
done

# --- a seat without a pointer -----------------------------------------------------
start_weston trelmar-no-input 1 --no-input
run_program 1380 780 WAYLAND_DISPLAY=trelmar-no-input LD_LIBRARY_PATH="$wayland_lib"
check_frames 1380 780 1
grep -q "$no_pointer" "$tmp/err" || fail "a seat without a pointer was taken for one with"
stop_weston
echo "wayland: ok"
