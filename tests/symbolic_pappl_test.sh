#!/usr/bin/env bash
# A PAPPL that binds its own calls inside itself (linked with
# -Bsymbolic-functions, as some distributions link their libraries) is
# refused as the server starts, naming the function and its fault, and
# nothing listens: the program could not stand between PAPPL and its
# faults. The test builds that PAPPL, of the version the program is built
# with, from its source beside the checkout, in a folder of its own.
#
#   symbolic_pappl_test.sh PRINTER-APP PAPPL-VERSION TARBALL
set -u
app=$(realpath "$1") version=$2 tarball=$3
[ -f "$tarball" ] || { echo "skipped: no source of PAPPL $version here ($tarball)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pclraster-symbolic-XXXXXX")
trap 'rm -rf "$work"' EXIT
tar xzf "$tarball" -C "$work" || exit 1
(cd "$work/pappl-$version" && ./configure --prefix="$work/prefix" DSOFLAGS=-Wl,-Bsymbolic-functions \
   > "$work/build.log" 2>&1 && make -j"$(nproc)" >> "$work/build.log" 2>&1 && make install >> "$work/build.log" 2>&1) ||
  { tail -20 "$work/build.log"; echo "FAIL: PAPPL $version did not build"; exit 1; }
port=$((20000 + RANDOM % 40000))
LD_LIBRARY_PATH=$work/prefix/lib ASAN_OPTIONS=detect_leaks=0 timeout 60 "$app" --control-socket="$work/control.sock" \
  server -o server-port="$port" -o listen-hostname=localhost -o spool-directory="$work/spool" \
  -o state-file="$work/state" > "$work/out" 2>&1
status=$?
[ "$status" = 1 ] || { cat "$work/out"; echo "FAIL: status $status, not 1"; exit 1; }
grep -q "^pclraster-printer-app: cannot start the server: PAPPL's library calls _papplJobProcess inside itself" \
  "$work/out" || { cat "$work/out"; echo "FAIL: the refusal does not name the function"; exit 1; }
grep -q "it is taken over because printer.c starts a printer's next job" "$work/out" ||
  { cat "$work/out"; echo "FAIL: the refusal does not say the fault"; exit 1; }
[ ! -e "$work/control.sock" ] || { echo "FAIL: a control socket was made"; exit 1; }
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2> /dev/null && { echo "FAIL: something listens on $port"; exit 1; }
echo "ok: PAPPL $version linked with -Bsymbolic-functions is refused"
