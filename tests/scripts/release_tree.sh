#!/usr/bin/env bash
# make run's tree is configured as the Makefile configures build/release, in
# a fresh folder, with GoogleTest, OpenSSL and Google Benchmark out of
# CMake's reach: only the program is configured, and nothing of the tests.
# $1: the build folder (unused).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The Makefile's configure step, printed and not run.
line=$(cd "$here" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -nB build/release/build.ninja | grep '^cmake ') \
  || fail "the Makefile configures build/release without cmake"
read -ra words <<< "$line"
args=()
for w in "${words[@]:1}"; do
  [ "$w" = build/release ] && w="$tmp/release"
  args+=("$w")
done
[[ " ${args[*]} " == *" $tmp/release "* ]] || fail "no build/release in: $line"

(cd "$here" && cmake "${args[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > "$tmp/configure.log" 2>&1) \
  || { tail -20 "$tmp/configure.log" >&2; fail "make run's tree needs what only the tests need"; }
[ ! -e "$tmp/release/tests" ] && [ ! -e "$tmp/release/CTestTestfile.cmake" ] || fail "make run's tree configures tests/"
grep -q '^build trelmar:' "$tmp/release/build.ninja" || fail "make run's tree has no trelmar"
echo "release tree ok"
