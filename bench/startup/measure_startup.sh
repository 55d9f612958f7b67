#!/usr/bin/env bash
# Time to the first frame of the program against a bare Dear ImGui window of
# the same size on the same backends, under Xvfb with software OpenGL: RUNS
# alternating starts of each (after one unmeasured start of each, which warms
# the file cache), their medians and the ratio program / bare window.
# Usage: measure_startup.sh BUILD-DIR [RUNS [OTHER-PROGRAM]]   (BUILD-DIR
# configured with -DTRELMAR_BENCH=ON, e.g. build/release after make bench).
# OTHER-PROGRAM, another build of the program (an older one, say), joins the
# alternation and gets its own median and ratio.
set -euo pipefail
build=$(cd "${1:?usage: measure_startup.sh BUILD-DIR [RUNS]}" && pwd)
runs=${2:-7}
other=${3:+$(cd "$(dirname "$3")" && pwd)/$(basename "$3")}
program=$build/trelmar
bare=$build/bench/startup/startup_bare_window
probe=$build/bench/startup/first_frame_probe
for f in "$program" "$bare" "$probe" ${other:+"$other"}; do [ -x "$f" ] || { echo "missing $f (build with -DTRELMAR_BENCH=ON)"; exit 1; }; done

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

exec 9>"$tmp/display"
Xvfb -displayfd 9 -screen 0 1600x900x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 9>&-
for _ in $(seq 300); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=:$(head -1 "$tmp/display") LIBGL_ALWAYS_SOFTWARE=1
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A fresh home: the program starts with its default settings and profiles.
mkdir -p "$tmp/home" "$tmp/work"
cd "$tmp/work"

failed() { { echo "a start failed:"; cat "$tmp/err"; } >&2; exit 1; }
start_program() { HOME="$tmp/home" "$probe" "Dravelon Trelmar" "$program" 2>>"$tmp/err" || failed; }
start_bare() { "$probe" "Bare Dear ImGui" "$bare" 2>>"$tmp/err" || failed; }
start_other() { HOME="$tmp/home" "$probe" "Dravelon Trelmar" "$other" 2>>"$tmp/err" || failed; }

start_program >/dev/null
start_bare >/dev/null
[ -z "$other" ] || start_other >/dev/null
: >"$tmp/program"; : >"$tmp/bare"; : >"$tmp/other"
for _ in $(seq "$runs"); do
  start_program >>"$tmp/program"
  start_bare >>"$tmp/bare"
  [ -z "$other" ] || start_other >>"$tmp/other"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
p=$(median "$tmp/program")
b=$(median "$tmp/bare")
echo "program ms: $(tr '\n' ' ' <"$tmp/program")"
echo "bare    ms: $(tr '\n' ' ' <"$tmp/bare")"
ratio() { awk -v p="$1" -v b="$2" 'BEGIN { printf "%.3f", p / b }'; }
echo "median program $p ms, bare $b ms, ratio $(ratio "$p" "$b")"
if [ -n "$other" ]; then
  o=$(median "$tmp/other")
  echo "other   ms: $(tr '\n' ' ' <"$tmp/other")"
  echo "median other $o ms, ratio to bare $(ratio "$o" "$b")"
fi
