# Sourced by the measures of this folder: a temporary folder ($tmp, removed
# on exit), one Xvfb with software OpenGL for every start (DISPLAY), the
# program's settings in a folder of their own, and the content scale.
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# -noreset keeps the root window's resources (Xft.dpi) between the starts.
exec 9>"$tmp/display"
Xvfb -displayfd 9 -noreset -screen 0 2800x1600x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 9>&-
for _ in $(seq 300); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=:$(head -1 "$tmp/display") LIBGL_ALWAYS_SOFTWARE=1
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# A fresh home and settings per language; no update check (no network here).
settings() {  # folder language
  mkdir -p "$1/dravelon-trelmar"
  printf 'language = "%s"\ntheme = "Dark"\nauto_apply = false\nauto_apply_interval = 10\nauto_update_check = false\n' "$2" >"$1/dravelon-trelmar/Settings.toml"
}

# Xft.dpi, which GLFW reads as the content scale, for the next starts.
set_scale() {  # scale
  if [ "$1" = 1 ]; then xprop -root -remove RESOURCE_MANAGER 2>/dev/null || true
  else xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$((96 * $1))"; fi
}
