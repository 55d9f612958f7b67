# Steps shared by the scripted tests of tests/scripts/, sourced by them once
# they have set `test_name` (the prefix of a failure line) and `tmp` (whose
# file err, the program's standard error, a failure shows) and defined
# `cleanup`, which runs however the script ends.
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
fail() { echo "$test_name: FAIL: $*"; [ -f "$tmp/err" ] && { echo "--- program stderr"; tail -20 "$tmp/err"; }; exit 1; }

# Milliseconds of wall-clock time, without starting a process (a loaded
# machine is slow to fork).
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }
# Runs "$@" until it succeeds or SECONDS have passed; the waits are generous,
# since a sanitizer build with software OpenGL on a busy two-core machine
# takes many times as long as on a quiet one.
wait_for() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
