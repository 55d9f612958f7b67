#!/usr/bin/env bash
# The program's start against a bare Dear ImGui window on the same GLFW and
# OpenGL3 backends, under one Xvfb with software OpenGL, RUNS alternating
# starts of each (after one unmeasured start of each, which warms the file
# cache), in three cases: English and Traditional Chinese at content scale 1,
# English at content scale 2 (Xft.dpi 192; the bare window then has the
# program's size in pixels). For every start:
#   first frame  milliseconds from the process's start (just before
#                posix_spawn) to the return of its first glfwSwapBuffers, the
#                interval a user waits for (bench/startup/first_swap_shim)
#   resident     VmRSS once the program has shown all five pages (the sidebar
#                clicked through a second apart), the bare window after the
#                same time
# Prints the medians of each and the ratios program / bare window.
# Usage: measure_startup.sh BUILD-DIR [RUNS [OTHER-PROGRAM]]   (BUILD-DIR
# configured with -DTRELMAR_BENCH=ON, e.g. build/bench after make bench).
# OTHER-PROGRAM, another build of the program (an older one, say), joins the
# alternation and gets its own medians and ratios.
set -euo pipefail
build=$(cd "${1:?usage: measure_startup.sh BUILD-DIR [RUNS [OTHER-PROGRAM]]}" && pwd)
runs=${2:-10}
other=${3:+$(cd "$(dirname "$3")" && pwd)/$(basename "$3")}
program=$build/trelmar
bare=$build/bench/startup/startup_bare_window
probe=$build/bench/startup/first_frame_probe
shim=$build/bench/startup/first_swap_shim.so
for f in "$program" "$bare" "$probe" "$shim" ${other:+"$other"}; do [ -e "$f" ] || { echo "missing $f (build with -DTRELMAR_BENCH=ON)"; exit 1; }; done
command -v xdotool >/dev/null || { echo "measure_startup: xdotool is missing"; exit 1; }

. "$(dirname "$0")/display.sh"
mkdir -p "$tmp/home" "$tmp/work"
settings "$tmp/en" "English"
settings "$tmp/zh-TW" "Chinese (Traditional)"
cd "$tmp/work"

# The sidebar's Pedals, Handbrake, Button Box and Settings entries, in points;
# the program starts on Home.
visits=(--visit 65,255 --visit 65,370 --visit 65,483 --visit 65,600)
failed() { { echo "a start failed:"; cat "$tmp/err"; } >&2; exit 1; }
start() {  # config scale program title -> "ms kb"
  HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/$1" "$probe" --shim "$shim" --scale "$2" "${visits[@]}" --rss "$4" "$3" \
    2>>"$tmp/err" || failed
}
start_bare() {  # scale -> "ms kb", after as long as the program's clicks take
  "$probe" --shim "$shim" --scale "$1" "${visits[@]}" --rss "Bare Dear ImGui" "$bare" 2>>"$tmp/err" || failed
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v p="$1" -v b="$2" 'BEGIN { printf "%.3f", p / b }'; }
report() {  # name file bare-file
  local ms kb bms bkb
  ms=$(cut -d' ' -f1 "$2" | median); kb=$(cut -d' ' -f2 "$2" | median)
  bms=$(cut -d' ' -f1 "$3" | median); bkb=$(cut -d' ' -f2 "$3" | median)
  echo "  $1: first frame $ms ms (ratio $(ratio "$ms" "$bms")), resident $((kb / 1024)) MB (ratio $(ratio "$kb" "$bkb"))"
  echo "    first frame ms: $(cut -d' ' -f1 "$2" | tr '\n' ' ')"
}

for case in "en 1" "zh-TW 1" "en 2"; do
  read -r config scale <<<"$case"
  set_scale "$scale"
  start "$config" "$scale" "$program" "Dravelon Trelmar" >/dev/null
  start_bare "$scale" >/dev/null
  [ -z "$other" ] || start "$config" "$scale" "$other" "Dravelon Trelmar" >/dev/null
  : >"$tmp/program"; : >"$tmp/bare"; : >"$tmp/other"
  for _ in $(seq "$runs"); do
    start "$config" "$scale" "$program" "Dravelon Trelmar" >>"$tmp/program"
    start_bare "$scale" >>"$tmp/bare"
    [ -z "$other" ] || start "$config" "$scale" "$other" "Dravelon Trelmar" >>"$tmp/other"
  done
  echo "$config at content scale $scale, medians of $runs starts:"
  report "program" "$tmp/program" "$tmp/bare"
  [ -z "$other" ] || report "other  " "$tmp/other" "$tmp/bare"
  bms=$(cut -d' ' -f1 "$tmp/bare" | median); bkb=$(cut -d' ' -f2 "$tmp/bare" | median)
  echo "  bare window: first frame $bms ms, resident $((bkb / 1024)) MB"
done
