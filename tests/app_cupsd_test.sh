#!/bin/bash
# CUPS's two routes to a printer of the printer application side by side,
# as a desktop makes them: the test starts the application on a free
# loopback port and a scheduler of its own (on a local socket, in a
# temporary folder), adds a driverless queue with lpadmin -m everywhere
# (CUPS asks the application what it takes and makes the queue from its
# answer) and a queue of this driver's PPD and filter, prints the same PDF
# of three pages on each with the same options, and decodes what each
# wrote: the same tray, media type, resolution and collated copies, under
# the same names, and the same words in the two queues' PPDs.
#
#   app_cupsd_test.sh PRINTER-APP PCLDECODE FILTER PPD-FOLDER
# Exits 77 (skipped) where the machine cannot run a scheduler or the test's
# tools are missing.
set -u
app=$(realpath "$1") pcldecode=$(realpath "$2") filter=$(realpath "$3") ppds=$(realpath "$4")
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

# The scheduler: CUPS's own filters and backends and this driver's, its
# own folders.
mkdir -p "$root/out"
chmod 1777 "$root/out"
. "$(dirname "$0")/private_cupsd.sh"
with_driver "$root" "$filter" "$ppds"
start_cupsd "$root" "$root/lib" "$root/data" "FileDevice Yes" || { echo "skipped: cupsd did not start here"; exit 77; }

/usr/sbin/lpadmin -h "$socket" -p everywhere -E -v "ipp://localhost:$port/ipp/print/colour" -m everywhere ||
  fail "lpadmin -m everywhere"
/usr/sbin/lpadmin -h "$socket" -p driver -E -v "file://$root/out/driver.pcl" -m pclraster-under-test-pcl5c.ppd ||
  fail "lpadmin -m pclraster-under-test-pcl5c.ppd"

# A PDF of three pages, each with its number.
cat > "$root/three.ps" <<'PS'
%!PS
/Helvetica findfont 48 scalefont setfont
1 1 3 { /n exch def 0.6 0.1 0.1 setrgbcolor 72 n 100 mul add 200 120 120 rectfill
  0 setgray 72 600 moveto (Page ) show n 3 string cvs show showpage } for
PS
/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=letter -sOutputFile="$root/three.pdf" \
  "$root/three.ps" || fail "making the PDF"

# Waits for the scheduler to finish its jobs.
wait_for_cups() {
  for _ in $(seq 1200); do
    [ -z "$(/usr/bin/lpstat -h "$socket" -o 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  fail "$1: the job did not finish"
}
# Prints the PDF on both queues with lp-arguments; the jobs are kept as
# NAME-everywhere.pcl and NAME-driver.pcl, listed in words beside them
# (.txt), their pages as PNG files in NAME-QUEUE/.
print_both() { # name lp-arguments...
  local name=$1 queue job
  shift
  rm -f "$root/out/driver.pcl"
  /usr/bin/lp -h "$socket" -d everywhere -t "$name" "$@" "$root/three.pdf" || fail "lp on everywhere $*"
  /usr/bin/lp -h "$socket" -d driver -t "$name" "$@" "$root/three.pdf" || fail "lp on driver $*"
  wait_for_cups "$name"
  for queue in everywhere driver; do
    /usr/bin/lpstat -h "$socket" -p "$queue" | grep -q disabled && fail "$name: the queue $queue was stopped"
  done
  mv "$root/out/driver.pcl" "$root/$name-driver.pcl"
  # The application's job ends a moment after CUPS is done with it.
  for _ in $(seq 100); do
    job=$(ls "$root"/app/out/*-"$name".prn 2>/dev/null | head -1)
    [ -n "$job" ] && grep -q "$(printf '\033E\033%%-12345X')" "$job" 2>/dev/null && break
    sleep 0.1
  done
  [ -s "$job" ] || fail "$name: the application wrote nothing for the job"
  cp "$job" "$root/$name-everywhere.pcl"
  for queue in everywhere driver; do
    "$pcldecode" -l "$root/$name-$queue.pcl" > "$root/$name-$queue.txt" 2>&1 || fail "$name: pcldecode refused $queue's job"
    mkdir "$root/$name-$queue"
    "$pcldecode" -p "$root/$name-$queue/page-%d.png" "$root/$name-$queue.pcl" || fail "$name: no pages of $queue's job"
  done
}
# Both jobs say it (a line of pcldecode's words).
both_say() { # name words
  local queue
  for queue in everywhere driver; do
    grep -q "$2" "$root/$1-$queue.txt" || fail "$1: the $queue queue's job does not say '$2'"
  done
}
# Both jobs send the three pages collated, twice: six pages, the three in
# order, then again.
both_collated() { # name
  local queue pages page
  for queue in everywhere driver; do
    pages=$(ls "$root/$1-$queue" | wc -l)
    [ "$pages" = 6 ] || fail "$1: $queue sent $pages pages, not 6"
    sum() { cksum < "$root/$1-$queue/page-$2.png" | cut -d' ' -f1; }
    for page in 1 2 3; do
      [ "$(sum "$1" $page)" = "$(sum "$1" $((page + 3)))" ] || fail "$1: $queue's page $((page + 3)) is not page $page again"
    done
    [ "$(sum "$1" 1)" != "$(sum "$1" 2)" ] && [ "$(sum "$1" 2)" != "$(sum "$1" 3)" ] ||
      fail "$1: $queue's pages are not three different pages"
  done
}

# Copies collated unless the job says not, as IPP has them; a tray and a
# media type by IPP's names (in media-col: CUPS carries media-source and
# media-type to a queue's printer only there), draft quality, and the same
# by the PPDs' names (the same on both).
print_both ipp-names -n 2 -o 'media-col={media-source=bottom media-type=photographic-glossy}' -o print-quality=3
both_collated ipp-names
both_say ipp-names "paper source 4 (bottom tray)"
both_say ipp-names "media type 3 (glossy)"
both_say ipp-names "raster resolution 300 dots per inch"
print_both ppd-names -n 2 -o InputSlot=Bottom -o MediaType=PhotographicGlossy -o cupsPrintQuality=Draft
both_collated ppd-names
both_say ppd-names "paper source 4 (bottom tray)"
both_say ppd-names "media type 3 (glossy)"
both_say ppd-names "raster resolution 300 dots per inch"
# Copies the job asks uncollated: each page sent once, the printer making
# its two copies.
print_both uncollated -n 2 -o Collate=False
both_say uncollated "copies 2"
for queue in everywhere driver; do
  pages=$(ls "$root/uncollated-$queue" | wc -l)
  [ "$pages" = 3 ] || fail "uncollated: $queue sent $pages pages, not 3"
done

# The PPD CUPS made of the printer's attributes is a sound one; its
# translations are of the scheduler's language. Its trays and media types
# are ours, by name and in words.
everywhere_ppd=$root/etc/ppd/everywhere.ppd
/usr/bin/cupstestppd -q -W translations "$everywhere_ppd" ||
  fail "the driverless queue's PPD fails cupstestppd: $(/usr/bin/cupstestppd -W translations "$everywhere_ppd" 2>&1 | tail -5)"
choices() { grep -E "^\*($2) " "$1" | sed 's/[/:].*//' | sort; }
for option in InputSlot MediaType; do
  [ "$(choices "$everywhere_ppd" "$option")" = "$(choices "$root/etc/ppd/driver.ppd" "$option")" ] ||
    fail "the queues' $option choices differ: $(choices "$everywhere_ppd" "$option") / $(choices "$root/etc/ppd/driver.ppd" "$option")"
done
echo "ok: both queues printed 3 pages twice, collated by default and not when asked, from the bottom tray on glossy film at 300 dpi, with the same choices"
