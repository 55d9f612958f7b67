#!/usr/bin/env bash
# The set-up (scripts/setup through the Makefile) in a copy of the clone, with
# stand-ins for dpkg-query, apt-get, npm, id and sudo on a PATH that holds
# nothing else of the machine's but the plain tools, so nothing is installed:
# a user is told everything missing at once (npm included) and the one
# command that installs it; root installs the make run part alone or both
# parts in one apt-get run with apt's own output; root in a clone of another
# user (sudo make) installs the packages but writes nothing in the clone,
# and every build stops with one line. $1: the build folder (unused).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

clone="$tmp/clone"
mkdir -p "$clone/scripts"
cp "$here/Makefile" "$here/package.json" "$here/package-lock.json" "$clone/"
cp "$here/scripts/setup" "$here/scripts/packages.txt" "$clone/scripts/"

# The machine's plain tools, and the stand-ins, which log their calls.
tools="$tmp/tools" stubs="$tmp/stubs" log="$tmp/log"
mkdir -p "$tools" "$stubs"
for t in env bash sh awk grep sed stat cmp cp dirname mkdir cat make nproc; do
  ln -s "$(command -v "$t")" "$tools/$t"
done
cat > "$stubs/dpkg-query" <<EOF
#!/bin/sh
for p; do :; done
grep -qx -- "\$p" "$tmp/installed" && printf 'install ok installed' && exit 0
echo "dpkg-query: no packages found matching \$p" >&2; exit 1
EOF
cat > "$stubs/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >> "$log"
echo "Get:1 stand-in \$1"
EOF
cat > "$stubs/id" <<EOF
#!/bin/sh
[ "\$1" = -u ] && echo "\$FAKE_UID"
EOF
cat > "$stubs/npm" <<EOF
#!/bin/sh
echo "npm \$*" >> "$log"
mkdir -p node_modules && : > node_modules/.package-lock.json
EOF
echo '#!/bin/sh' > "$stubs/sudo"
chmod +x "$stubs"/*
mkdir "$tmp/no-npm" "$tmp/no-sudo"
ln -s "$stubs"/{dpkg-query,apt-get,id,sudo} "$tmp/no-npm/"
ln -s "$stubs"/{dpkg-query,apt-get,id} "$tmp/no-sudo/"

# The packages of a part of packages.txt.
part() { awk -v p="[$1]" '/^\[/ { on = ($0 == p); next } on { sub(/#.*/, "") } on && NF { print $1 }' "$clone/scripts/packages.txt"; }
mapfile -t run_part < <(part run)
mapfile -t test_part < <(part test)
[ ${#run_part[@]} -gt 5 ] && [ ${#test_part[@]} -gt 5 ] || fail "packages.txt has no [run] and [test] parts"
for p in libgtest-dev libssl-dev libbenchmark-dev clang xvfb; do
  printf '%s\n' "${run_part[@]}" | grep -qx "$p" && fail "make run's part holds $p"
done

# go NAME FAKE_UID STUB_DIR COMMAND...: runs COMMAND with that PATH and user
# id, keeping its status, output and error output under $tmp/NAME.
go() {
  local name=$1 uid=$2 dir=$3
  shift 3
  : > "$log"
  set +e
  env -i PATH="$dir:$tools" FAKE_UID="$uid" HOME="$tmp" SUDO_USER=someone SUDO_UID=4242 "$@" \
    > "$tmp/$name.out" 2> "$tmp/$name.err"
  echo $? > "$tmp/$name.rc"
  set -e
}
rc() { cat "$tmp/$1.rc"; }
has() { grep -qxF -- "$2" "$tmp/$1.$3" || { cat "$tmp/$1.out" "$tmp/$1.err" >&2; fail "$1: no line \"$2\""; }; }

# A user, with the first two packages of make run's part in place and no npm:
# one message names all the rest and nodejs and npm, and the one command.
printf '%s\n' "${run_part[@]:0:2}" > "$tmp/installed"
go user-run 1000 "$tmp/no-npm" bash -c "cd '$clone' && make setup-run"
[ "$(rc user-run)" -ne 0 ] || fail "user-run: a user without the packages passed"
has user-run "setup: missing Debian packages: ${run_part[*]:2} nodejs npm" err
has user-run "setup: install them as root with: sudo make setup-run" err
go user-test 1000 "$tmp/no-npm" bash -c "cd '$clone' && make test"
has user-test "setup: missing Debian packages: ${run_part[*]:2} ${test_part[*]} nodejs npm" err
has user-test "setup: install them as root with: sudo make setup" err
# Without sudo, and started elsewhere: su, and the clone's folder.
go user-elsewhere 1000 "$tmp/no-sudo" bash -c "cd '$tmp' && bash '$clone/scripts/setup' run --build"
has user-elsewhere "setup: install them as root with: su -c 'make -C $clone setup-run'" err
[ ! -s "$log" ] || fail "a user's set-up called $(cat "$log")"

expect_apt() {  # expect_apt PACKAGES NAME: one update, then one install of PACKAGES
  printf 'apt-get update\napt-get install -y --no-install-recommends %s\n' "$1" | cmp -s - "$log" \
    || { cat "$log" >&2; fail "$2: apt-get was not called as expected"; }
}
ok() { [ "$(rc "$1")" -eq 0 ] || { cat "$tmp/$1.out" "$tmp/$1.err" >&2; fail "$1 failed"; }; }

# Root in its own clone (CI) with everything in place: the fonts, no refusal.
printf '%s\n' "${run_part[@]}" "${test_part[@]}" > "$tmp/installed"
if [ "$(command id -u)" -eq 0 ]; then
  go root-own 0 "$stubs" make -C "$clone" setup-run
  ok root-own
  grep -qx 'npm ci --no-audit --no-fund --loglevel=error' "$log" || fail "root-own: the fonts were not installed"
  rm -rf "$clone/node_modules"
  # From here on the clone belongs to another user.
  chown -R nobody: "$clone"
fi
owner=$(stat -c %U "$clone")
[ "$owner" != root ] || fail "the copy of the clone belongs to root"

# sudo make in a clone that belongs to another user: root installs exactly
# what is missing of the part asked for, in one apt-get run after the
# update, with apt's own output, and writes nothing in the clone.
printf '%s\n' "${run_part[@]:0:2}" > "$tmp/installed"
go sudo-setup-run 0 "$tmp/no-npm" make -C "$clone" setup-run
ok sudo-setup-run
expect_apt "${run_part[*]:2} nodejs npm" sudo-setup-run
has sudo-setup-run "Get:1 stand-in update" out
has sudo-setup-run "Get:1 stand-in install" out
has sudo-setup-run "setup: the packages are in place; the fonts and the builds are made by make run or make test as $owner" out
go sudo-setup 0 "$tmp/no-npm" make -C "$clone" setup
ok sudo-setup
expect_apt "${run_part[*]:2} ${test_part[*]} nodejs npm" sudo-setup
# Every build stops with one line of the set-up.
printf '%s\n' "${run_part[@]}" "${test_part[@]}" > "$tmp/installed"
refusal="setup: the packages are in place; this clone belongs to $owner, so root builds nothing in it: run make as $owner, without sudo"
for goal in run test bench; do
  go "sudo-$goal" 0 "$stubs" make -C "$clone" "$goal"
  [ "$(rc "sudo-$goal")" -ne 0 ] || fail "sudo make $goal passed"
  has "sudo-$goal" "$refusal" err
  [ "$(grep -c '^setup:' "$tmp/sudo-$goal.err")" -eq 1 ] || fail "sudo make $goal: more than one line of the set-up"
done
[ ! -s "$log" ] || fail "nothing was missing, yet $(cat "$log")"
[ "$(ls -A "$clone" | sort | tr '\n' ' ')" = "Makefile package-lock.json package.json scripts " ] \
  || fail "sudo make wrote in the clone: $(ls -A "$clone")"
[ -z "$(find "$clone" ! -user "$owner")" ] || fail "files not of $owner: $(find "$clone" ! -user "$owner")"

# The clone's owner then installs the fonts, once.
go user-fonts 1000 "$stubs" make -C "$clone" setup-run
ok user-fonts
grep -qx 'npm ci --no-audit --no-fund --loglevel=error' "$log" || fail "the fonts were not installed"
go user-fonts-again 1000 "$stubs" make -C "$clone" setup-run
[ ! -s "$log" ] || fail "a second set-up called $(cat "$log")"
echo "set-up ok"
