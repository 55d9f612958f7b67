#!/usr/bin/env bash
# A change of language in the real window under Xvfb with software OpenGL:
# RUNS starts for each of Japanese, Simplified and Traditional Chinese, at
# content scale 1 and 2 (Xft.dpi 192), each from English. A start opens the
# settings page and the language list a second apart; a second later it
# picks the language (first_frame_probe --pick) and reads the shim's log of
# frames and texture uploads (bench/startup/first_swap_shim):
#   shown     milliseconds from the click (just before xdotool starts) to the
#             first frame in the new language, the second after the new font
#             atlas's upload (the window swaps it in once a frame has begun
#             since)
#   longest   the longest time between two frames from the click until half
#             a second after the new fonts show
#   ordinary  the median time between two frames in the second before the
#             click, and "longest before" the longest one there
# Prints the medians of each. Usage: measure_switch.sh BUILD-DIR [RUNS]
# (BUILD-DIR configured with -DTRELMAR_BENCH=ON, e.g. build/bench).
set -euo pipefail
build=$(cd "${1:?usage: measure_switch.sh BUILD-DIR [RUNS]}" && pwd)
runs=${2:-10}
program=$build/trelmar
probe=$build/bench/startup/first_frame_probe
shim=$build/bench/startup/first_swap_shim.so
for f in "$program" "$probe" "$shim"; do [ -e "$f" ] || { echo "missing $f (build with -DTRELMAR_BENCH=ON)"; exit 1; }; done
command -v xdotool >/dev/null || { echo "measure_switch: xdotool is missing"; exit 1; }

. "$(dirname "$0")/display.sh"
mkdir -p "$tmp/home" "$tmp/work"
cd "$tmp/work"

# In points: the sidebar's Settings entry, the language list, and the
# languages in the open list.
opening=(--visit 65,600 --visit 1190,199)
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for scale in 1 2; do
  set_scale "$scale"
  for case in "Japanese 1150,302" "Chinese-(Simplified) 1170,356" "Chinese-(Traditional) 1170,374"; do
    read -r name pick <<<"$case"
    : >"$tmp/figures"
    for _ in $(seq "$runs"); do
      rm -rf "$tmp/config"
      settings "$tmp/config" "English"
      HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" "$probe" --shim "$shim" --scale "$scale" "${opening[@]}" \
        --pick "$pick" "Dravelon Trelmar" "$program" >>"$tmp/figures" 2>>"$tmp/err" ||
        { echo "a start failed:"; cat "$tmp/err"; exit 1; }
    done
    printf '%s at content scale %s, medians of %s: shown %s ms, longest %s ms, ordinary %s ms, longest before %s ms\n' \
      "${name//-/ }" "$scale" "$runs" "$(cut -d' ' -f1 "$tmp/figures" | median)" \
      "$(cut -d' ' -f2 "$tmp/figures" | median)" "$(cut -d' ' -f3 "$tmp/figures" | median)" \
      "$(cut -d' ' -f4 "$tmp/figures" | median)"
    echo "  longest each: $(cut -d' ' -f2 "$tmp/figures" | tr '\n' ' ')"
  done
done
