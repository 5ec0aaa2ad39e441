#!/usr/bin/env bash
# The printer application against the CUPS filter and pclraster, printed as
# two tables.
#
# An A4 page at 600 dpi (4960 x 7016 pixels) sent as PWG raster, a page of
# a document and a photograph-like page (bench/make_images' photo, which the
# page path sends at half the resolution, as a photograph): the application's time for the
# page (from its log: the job's start to its end, the raster arriving over
# loopback as a client streams it) and the server's peak resident memory
# over its idle size, against the CUPS filter's time and peak memory on the
# same raster read from a file (fastest of 5 each).
#
# A PDF of 17 pages: the application's time from its log, against
# Ghostscript rendering it at 600 dpi into pclraster -pcl5c -resolution 600
# in a pipe (fastest of 5 each).
#
#   bench/app.sh BUILD
set -euo pipefail
build=$(realpath "$1")
if ! [ -x "$build/pclraster-printer-app" ] || ! [ -x "$build/rastertopclraster" ] || ! [ -x /usr/bin/ipptool ] ||
   ! [ -x /usr/bin/gs ] || ! [ -x "$build/bench/ppm_to_pwg" ]; then
  echo "(the printer application's tables skipped: needs the application, the CUPS filter, ipptool and Ghostscript)"
  exit 0
fi
work=$(mktemp -d /tmp/pclraster-app-bench-XXXXXX)
name=pclraster-printer-app-bench-$$
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  rm -f "/run/$name.sock" "$work/$name$(id -u).sock"
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/common.sh"

# The application on a loopback port of its own, printing to files.
mkdir -p "$work/spool" "$work/out"
ln -s "$build/pclraster-printer-app" "$work/$name"
export TMPDIR=$work
port=$((20000 + RANDOM % 40000))
"$work/$name" server -o server-port=$port -o listen-hostname=localhost -o spool-directory="$work/spool" \
  -o state-file="$work/state" -o log-file="$work/log" -o log-level=info -o server-options=no-tls &
app_pid=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
"$work/$name" add -d bench -m pcl5c -v "file://$work/out/" > /dev/null
unset TMPDIR
kib() { awk "/^$1:/ { print \$2 }" "/proc/$app_pid/status"; }
idle_kib=$(kib VmRSS)

cat > "$work/print.test" <<'TEST'
{
	OPERATION Print-Job
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $user
	ATTR name job-name $job
	ATTR mimeMediaType document-format $filetype
	FILE $filename
	STATUS successful-ok
	STATUS server-error-busy REPEAT-MATCH
}
{
	OPERATION Get-Job-Attributes
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR integer job-id $job-id
	DELAY 0.05
	STATUS successful-ok
	EXPECT job-state WITH-VALUE 9 REPEAT-NO-MATCH REPEAT-LIMIT 100000
}
TEST
# The job's time in milliseconds from the application's log: its start to
# its end.
job_ms() {
  local id
  id=$(grep -E "\] Starting print job" "$work/log" | tail -n 1 | sed -E 's/.*\[Job ([0-9]+)\].*/\1/')
  awk -v id="$id" '
    function ms(stamp) { split(substr(stamp, 13, 12), t, ":"); return (t[1] * 3600 + t[2] * 60 + t[3]) * 1000 }
    $0 ~ "\\[Job " id "\\] Starting print job" { start = ms($2) }
    $0 ~ "\\[Job " id "\\] Completed" { end = ms($2) }
    END { printf "%d", end - start }' "$work/log"
}
# The fastest of `runs` prints of a file.
app_ms() { # file runs
  local best=
  for run in $(seq "$2"); do
    ipptool -T 600 -d job="run$run" -f "$1" "ipp://localhost:$port/ipp/print/bench" "$work/print.test" > /dev/null
    local ms
    ms=$(job_ms)
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# An A4 document page and a photograph-like page at 600 dpi.
cat > "$work/document.ps" <<'PS'
%!PS
/Helvetica findfont 10 scalefont setfont
0 1 60 { /i exch def 0 setgray 50 800 i 12 mul sub moveto (A line of a document, as many a page has, set in ten-point type over the width of an A4 sheet.) show } for
0.8 0.1 0.1 setrgbcolor 300 80 200 120 rectfill
showpage
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dcupsColorSpace=19 -dcupsBitsPerColor=8 -r600 -sPAPERSIZE=a4 \
  -sOutputFile="$work/document.pwg" "$work/document.ps" 2> /dev/null
"$build/bench/make_images" photo 4960 7016 | "$build/bench/ppm_to_pwg" 600 > "$work/photo.pwg"

echo
echo "The printer application: an A4 page at 600 dpi as PWG raster, against the CUPS filter"
echo
printf '| page | application ms | filter ms | application / filter | server peak MiB over idle | filter peak MiB |\n'
printf '|---|---|---|---|---|---|\n'
for page in document photo; do
  ms=$(app_ms "$work/$page.pwg" 5)
  over=$(( ($(kib VmHWM) - idle_kib) / 1024 ))
  filter="$build/rastertopclraster 1 user title 1 '' < $work/$page.pwg"
  filter_ms=$(best_ms "$filter" 5)
  printf '| %s | %s | %s | %s | %s | %s |\n' "$page" "$ms" "$filter_ms" "$(ratio "$ms" "$filter_ms")" "$over" \
    "$(peak_mib "$filter")"
done

# A PDF of 17 pages: Debian's shared-mime-info-spec.pdf where it is
# installed, else 17 pages of the document page.
echo
echo "The printer application: a PDF of 17 pages, against gs -r600 | pclraster -pcl5c -resolution 600"
echo
pdf=$(ls /usr/share/doc/shared-mime-info/*.pdf 2>/dev/null | head -n 1 || true)
if [ -z "$pdf" ]; then
  for _ in $(seq 17); do sed '$d' "$work/document.ps" | tail -n +2; echo showpage; done |
    { echo '%!PS'; cat; } > "$work/seventeen.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=a4 -sOutputFile="$work/seventeen.pdf" \
    "$work/seventeen.ps" 2> /dev/null
  pdf=$work/seventeen.pdf
fi
cp "$pdf" "$work/document.pdf"
pages=$(gs -q -dNODISPLAY -dNOSAFER -c "($work/document.pdf) (r) file runpdfbegin pdfpagecount = quit")
ms=$(app_ms "$work/document.pdf" 5)
pipeline="gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r600 -sPAPERSIZE=letter -dFIXEDMEDIA -dPDFFitPage -sOutputFile=- $work/document.pdf | $build/pclraster -pcl5c -resolution 600"
pipeline_ms=$(best_ms "$pipeline" 5)
printf '| document | pages | application ms | gs \\| pclraster ms | application / pipeline |\n|---|---|---|---|---|\n'
printf '| %s | %s | %s | %s | %s |\n' "$(basename "$pdf")" "$pages" "$ms" "$pipeline_ms" "$(ratio "$ms" "$pipeline_ms")"
