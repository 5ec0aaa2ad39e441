#!/usr/bin/env bash
# The README's own-server recipe, pasted into a shell as it is written: its
# commands taken from the README, run one after the other with the program
# on PATH, and the job they print decoded.
#   readme_recipe_test.sh README PRINTER-APP PCLDECODE
set -u
readme=$1
app=$2
pcldecode=$3
root=$(mktemp -d)
bin=$root/bin
mkdir -p "$bin"
ln -s "$app" "$bin/pclraster-printer-app"
export PATH="$bin:$PATH"
# PAPPL's sub-commands do not free what they parse: no leak check in a
# sanitized build.
export ASAN_OPTIONS=detect_leaks=0
fail() { echo "FAIL: $*"; cat "$root/recipe.out" 2>/dev/null; exit 1; }
cleanup() {
  pclraster-printer-app shutdown > /dev/null 2>&1
  [ -n "${server:-}" ] && kill "$server" 2> /dev/null
  rm -rf "$root" /tmp/spool /tmp/out /tmp/state /tmp/state.previous
}
trap cleanup EXIT
# Its paths and port are fixed: another server there is no place for it.
socket=/run/pclraster-printer-app/pclraster-printer-app.sock
[ "$(id -u)" = 0 ] || socket=${TMPDIR:-/tmp}/pclraster-printer-app$(id -u).sock
if (exec 3<>/dev/tcp/127.0.0.1/8631) 2> /dev/null || [ -e /tmp/out ] || [ -e /tmp/spool ] ||
   { [ -S "$socket" ] && pclraster-printer-app printers > /dev/null 2>&1; }; then
  echo "skipped: the recipe's port 8631, socket or folders are taken here"
  exit 77
fi
# The recipe: the indented block that starts the server on port 8631.
awk '/^    pclraster-printer-app server -o server-port=8631/ { on = 1 } on && /^    / { sub(/^    /, ""); print; next } on { exit }' \
  "$readme" > "$root/recipe.sh"
grep -q "submit -d test report.pdf" "$root/recipe.sh" || fail "no recipe found in the README"
/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=letter -sOutputFile="$root/report.pdf" \
  -c "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Report) show showpage" || fail "making the PDF"
cd "$root" || exit 1
bash -e "$root/recipe.sh" > "$root/recipe.out" 2>&1 < /dev/null &
recipe=$!
for _ in $(seq 100); do
  job=$(ls /tmp/out/*-report.pdf.prn 2> /dev/null | head -1)
  [ -n "$job" ] && tail -c 9 "$job" | grep -q "12345X" && break
  sleep 0.2
done
server=$(pgrep -f "pclraster-printer-app server -o server-port=8631" | head -1)
[ -n "${job:-}" ] || fail "the recipe printed nothing in /tmp/out"
"$pcldecode" -l "$job" | grep -q "page size" || fail "the job does not decode"
grep -q "DNS-SD\|Driver does not provide" "$root/recipe.out" && fail "the recipe's terminal shows PAPPL's noise"
wait "$recipe" 2> /dev/null
echo "ok: the README's recipe printed $(wc -c < "$job") bytes"
