#!/bin/bash
# A driverless CUPS queue on the printer application, as a desktop makes
# one: the test starts the application on a free loopback port and a
# scheduler of its own (on a local socket, in a temporary folder), adds a
# queue with lpadmin -m everywhere (CUPS asks the application what it
# takes and makes the queue from its answer), prints a PDF of three pages
# as two collated copies with lp, and decodes what the application wrote:
# six pages, the three in order twice.
#
#   app_cupsd_test.sh PRINTER-APP PCLDECODE
# Exits 77 (skipped) where the machine cannot run a scheduler or the test's
# tools are missing.
set -u
app=$(realpath "$1") pcldecode=$(realpath "$2")
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/bin/lp /usr/bin/lpstat /usr/sbin/cupsfilter /usr/bin/gs; do
  [ -x "$tool" ] || { echo "skipped: $tool is not installed"; exit 77; }
done
id lp >/dev/null 2>&1 || { echo "skipped: no user lp to run backends as"; exit 77; }
"$pcldecode" --unknown-option 2>&1 | grep -q -- "--png" ||
  { echo "skipped: pcldecode was built without PNG files (libpng)"; exit 77; }

root=$(mktemp -d /tmp/pclraster-app-cupsd-XXXXXX)
chmod 755 "$root"
# The application's control socket, in the test's folder: never an
# installed service's or another test's.
socket_of_app=$root/app/control.sock
app_at() { "$app" --control-socket="$socket_of_app" "$@"; }
cups_pid= app_pid=
cleanup() {
  [ -n "$cups_pid" ] && kill "$cups_pid" 2>/dev/null && wait "$cups_pid" 2>/dev/null
  # The application takes a minute to stop when asked: it is ended at once.
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- cupsd error_log"; tail -n 30 "$root/log/error_log" 2>/dev/null
  echo "--- application log"; tail -n 30 "$root/app/log" 2>/dev/null
  exit 1
}

# The application, on the first free port found.
mkdir -p "$root/app/spool" "$root/app/out"
export TMPDIR=$root/app
# PAPPL's sub-commands leave what they allocate to the process's end, which
# LeakSanitizer (in the sanitized build) would call a failure.
export ASAN_OPTIONS=detect_leaks=0
for try in $(seq 20); do
  port=$((20000 + RANDOM % 40000))
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
  app_at server -o server-port="$port" -o listen-hostname=localhost \
    -o spool-directory="$root/app/spool" -o output-directory="$root/app/out" -o state-file="$root/app/state" \
    -o log-file="$root/app/log" \
    -o log-level=info -o server-options=no-tls > "$root/app/server.out" 2>&1 &
  app_pid=$!
  for _ in $(seq 100); do
    [ -S "$socket_of_app" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && break
  app_pid=
done
[ -n "$app_pid" ] || fail "the application did not start: $(cat "$root/app/server.out")"
app_at add -d colour -m pcl5c -v "file://$root/app/out/" || fail "adding the printer"
unset TMPDIR

# The scheduler: CUPS's own filters and backends, its own folders.
. "$(dirname "$0")/private_cupsd.sh"
start_cupsd "$root" /usr/lib/cups /usr/share/cups || { echo "skipped: cupsd did not start here"; exit 77; }

/usr/sbin/lpadmin -h "$socket" -p everywhere -E -v "ipp://localhost:$port/ipp/print/colour" -m everywhere ||
  fail "lpadmin -m everywhere"

# A PDF of three pages, each with its number.
cat > "$root/three.ps" <<'PS'
%!PS
/Helvetica findfont 48 scalefont setfont
1 1 3 { /n exch def 0.6 0.1 0.1 setrgbcolor 72 n 100 mul add 200 120 120 rectfill
  0 setgray 72 600 moveto (Page ) show n 3 string cvs show showpage } for
PS
/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=letter -sOutputFile="$root/three.pdf" \
  "$root/three.ps" || fail "making the PDF"

/usr/bin/lp -h "$socket" -d everywhere -t collated -n 2 -o collate=true "$root/three.pdf" || fail "lp"
for _ in $(seq 1200); do
  [ -z "$(/usr/bin/lpstat -h "$socket" -o 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(/usr/bin/lpstat -h "$socket" -o 2>/dev/null)" ] || fail "the job did not finish"
/usr/bin/lpstat -h "$socket" -p everywhere | grep -q disabled && fail "the queue was stopped"
# The application's job ends a moment after CUPS is done with it.
for _ in $(seq 100); do
  job=$(ls "$root"/app/out/*-collated.prn 2>/dev/null | head -1)
  [ -n "$job" ] && grep -q "$(printf '\033E\033%%-12345X')" "$job" 2>/dev/null && break
  sleep 0.1
done
[ -s "$job" ] || fail "the application wrote nothing for the job"
# The PPD CUPS made of the printer's attributes (in place once the job is
# done) is a sound one; its translations are of the scheduler's language.
/usr/bin/cupstestppd -q -W translations "$root/etc/ppd/everywhere.ppd" ||
  fail "the driverless queue's PPD fails cupstestppd: $(/usr/bin/cupstestppd -W translations "$root/etc/ppd/everywhere.ppd" 2>&1 | tail -5)"

mkdir "$root/pages"
"$pcldecode" -p "$root/pages/page-%d.png" "$job" || fail "pcldecode refused the job"
pages=$(ls "$root/pages" | wc -l)
[ "$pages" = 6 ] || fail "$pages pages, not 6"
sum() { cksum < "$root/pages/page-$1.png" | cut -d' ' -f1; }
for page in 1 2 3; do
  [ "$(sum $page)" = "$(sum $((page + 3)))" ] || fail "page $((page + 3)) is not page $page again"
done
[ "$(sum 1)" != "$(sum 2)" ] && [ "$(sum 2)" != "$(sum 3)" ] || fail "the pages are not three different pages"
echo "ok: the driverless queue printed $(wc -c < "$job") bytes, 3 pages twice, collated"
