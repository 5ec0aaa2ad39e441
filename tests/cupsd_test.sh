#!/bin/bash
# Printing through a real cupsd: the test starts its own scheduler with its
# own configuration in a temporary folder, listening on a local socket only,
# finds this driver's two models with lpinfo -m, adds a queue for each with
# a file device, prints a PDF of three pages with lp on each (two-sided on
# the PCL 5c printer, two copies on the PaintJet XL), and decodes what the
# queues wrote (the driver's filter and PPDs copies of the test's own,
# private_cupsd.sh).
#
#   cupsd_test.sh FILTER PPD-FOLDER PCLDECODE
# Exits 77 (skipped) where the machine cannot run a scheduler.
set -u
filter=$(realpath "$1") ppds=$(realpath "$2") pcldecode=$(realpath "$3")
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/bin/lp /usr/bin/lpstat /usr/bin/ipptool /usr/sbin/cupsfilter; do
  [ -x "$tool" ] || { echo "skipped: $tool is not installed"; exit 77; }
done
id lp >/dev/null 2>&1 || { echo "skipped: no user lp to run filters as"; exit 77; }

root=$(mktemp -d /tmp/pclraster-cupsd-XXXXXX)
chmod 755 "$root"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- error_log"; tail -n 40 "$root/log/error_log" 2>/dev/null
  exit 1
}

mkdir -p "$root/out"
chmod 1777 "$root/out"
. "$(dirname "$0")/private_cupsd.sh"
with_driver "$root" "$filter" "$ppds"
start_cupsd "$root" "$root/lib" "$root/data" "FileDevice Yes"
started=$?
pid=$cups_pid
[ "$started" = 0 ] || { echo "skipped: cupsd did not start here"; exit 77; }

models=$(/usr/sbin/lpinfo -h "$socket" -m 2>/dev/null)
for model in pcl5c paintjet-xl; do
  ppd=pclraster-under-test-$model.ppd
  grep -q "^$ppd " <<< "$models" || fail "lpinfo -m does not list $ppd"
  /usr/sbin/lpadmin -h "$socket" -p "$model" -E -v "file://$root/out/$model.pcl" -m "$ppd" || fail "lpadmin -m $ppd"
done
# What IPP clients see of each queue (ipptool asks the scheduler as they
# do): print quality draft, normal and high, and for the PCL 5c printer its
# resolutions, trays, media types and sides; the PaintJet XL one of each.
cat > "$root/attributes.test" <<'TEST'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes print-quality-supported,printer-resolution-supported,sides-supported,media-source-supported,media-type-supported,media-supported,pwg-raster-document-resolution-supported,urf-supported
  STATUS successful-ok
}
TEST
host=${socket//\//%2F}  # the scheduler's socket as the host of a URI
attributes() { /usr/bin/ipptool -t -v "ipp://$host/printers/$1" "$root/attributes.test" 2>&1; }
seen=$(attributes pcl5c)
# The default resolution first, as raster clients are offered it; trays and
# media types by registered keywords; every paper size by its PWG name (the
# printer models' table).
for attribute in "print-quality-supported (1setOf enum) = draft,normal,high" \
                 "printer-resolution-supported (1setOf resolution) = 600dpi,300dpi,150dpi" \
                 "pwg-raster-document-resolution-supported (resolution) = 600dpi" ",RS600," \
                 "sides-supported (1setOf keyword) = one-sided,two-sided-long-edge,two-sided-short-edge" \
                 "media-source-supported (1setOf keyword) = auto,main,bottom,large-capacity,manual,by-pass-tray,envelope" \
                 "media-type-supported (1setOf keyword) = stationery,stationery-cotton,stationery-coated,photographic-glossy,transparency" \
                 "media-supported (1setOf keyword) = na_letter_8.5x11in,na_legal_8.5x14in,na_executive_7.25x10.5in,na_ledger_11x17in,iso_a3_297x420mm,iso_a4_210x297mm,iso_a5_148x210mm,iso_a6_105x148mm,jis_b4_257x364mm,jis_b5_182x257mm,iso_b5_176x250mm,jpn_hagaki_100x148mm,jpn_oufuku_148x200mm,na_monarch_3.875x7.5in,na_number-10_4.125x9.5in,iso_dl_110x220mm,iso_c5_162x229mm,na_index-3x5_3x5in,na_index-4x6_4x6in,na_5x7_5x7in,na_index-5x8_5x8in,custom_min_3x5in,custom_max_297.04x431.8mm"; do
  grep -qF "$attribute" <<< "$seen" || fail "pcl5c does not show $attribute: $seen"
done
seen=$(attributes paintjet-xl)
for attribute in "print-quality-supported (1setOf enum) = draft,normal,high" \
                 "printer-resolution-supported (resolution) = 180dpi" "sides-supported (keyword) = one-sided"; do
  grep -qF "$attribute" <<< "$seen" || fail "paintjet-xl does not show $attribute: $seen"
done
for line in $(seq 150); do echo "Line $line of a document printed through a real cupsd."; done > "$root/report.txt"
/usr/sbin/cupsfilter -m application/pdf "$root/report.txt" > "$root/report.pdf" 2>/dev/null || fail "making the PDF"
echo "A page of one line." > "$root/one.txt"
/usr/sbin/cupsfilter -m application/pdf "$root/one.txt" > "$root/one.pdf" 2>/dev/null || fail "making the one-page PDF"

# Prints with lp and waits for the queue to finish; the job is kept as
# NAME.pcl and listed in words as NAME.txt.
print_job() { # name queue lp-arguments...
  local name=$1 queue=$2
  shift 2
  rm -f "$root/out/$queue.pcl"
  /usr/bin/lp -h "$socket" -d "$queue" "$@" || fail "lp on $queue $*"
  for _ in $(seq 1200); do
    [ -z "$(/usr/bin/lpstat -h "$socket" -o 2>/dev/null)" ] && break
    sleep 0.1
  done
  [ -z "$(/usr/bin/lpstat -h "$socket" -o 2>/dev/null)" ] || fail "$name: the job did not finish"
  /usr/bin/lpstat -h "$socket" -p "$queue" | grep -q disabled && fail "$name: the queue $queue was stopped"
  touch "$root/out/$queue.pcl"
  mv "$root/out/$queue.pcl" "$root/$name.pcl"
  "$pcldecode" -l "$root/$name.pcl" > "$root/$name.txt" 2>&1
}
# A job's pages (all copies it sends), each ending in a form feed, and the
# pages the page log counts (copies the printer makes included).
check_job() { # name queue pages [pages-logged]
  local job=$root/$1.pcl
  [ -s "$job" ] || fail "$1: the queue $2 wrote nothing"
  [ "$(grep "^$2 " "$root/log/page_log" | tail -n 1 | grep -c " total ${4:-$3} ")" = 1 ] ||
    fail "$1: the page log does not count ${4:-$3} pages"
  "$pcldecode" "$job" > "$root/$1.ppm" || fail "$1: pcldecode refused the job"
  [ "$(grep -c "end raster graphics" "$root/$1.txt")" = "$3" ] || fail "$1: not $3 images"
  [ "$(grep -c "form feed" "$root/$1.txt")" = "$3" ] || fail "$1: not $3 form feeds"
}
says() { grep -q "$2" "$root/$1.txt" || fail "$1: the job does not say '$2'"; }

# The PCL 5c printer: wrapped, at 600 dpi (told in PJL too), on Letter,
# two-sided (the sheet selected once, before the first page).
print_job two-sided pcl5c -o sides=two-sided-long-edge "$root/report.pdf"
check_job two-sided pcl5c 3
head -c 9 "$root/two-sided.pcl" | grep -q "%-12345X" || fail "the PCL 5c job does not start with Universal Exit Language"
says two-sided "raster resolution 600 dots per inch"
says two-sided "PJL: @PJL SET RESOLUTION=600"
says two-sided "PJL: @PJL SET ECONOMODE=OFF"
[ "$(grep -c "duplex 1 (long edge)" "$root/two-sided.txt")" = 1 ] || fail "the PCL 5c job is not two-sided once"
says two-sided "page size 2 (Letter)"
# IPP's print-quality and printer-resolution as phones and dialogs send
# them: draft at half the resolution with the printer's economy mode, a
# resolution named winning over the quality.
print_job draft pcl5c -o print-quality=3 "$root/one.pdf"
says draft "raster resolution 300 dots per inch"
says draft "PJL: @PJL SET ECONOMODE=ON"
print_job at-300 pcl5c -o printer-resolution=300dpi "$root/one.pdf"
says at-300 "raster resolution 300 dots per inch"
says at-300 "PJL: @PJL SET ECONOMODE=OFF"
print_job draft-at-600 pcl5c -o print-quality=3 -o printer-resolution=600dpi "$root/one.pdf"
says draft-at-600 "raster resolution 600 dots per inch"
says draft-at-600 "PJL: @PJL SET ECONOMODE=ON"
# Copies made by the printer: uncollated, each page once with the number
# of copies; collated (unless the job says not), the pages sent again. The
# page log counts them all.
print_job copies pcl5c -n 2 -o Collate=False "$root/report.pdf"
check_job copies pcl5c 3 6
says copies "copies 2"
print_job collated pcl5c -n 2 "$root/report.pdf"
check_job collated pcl5c 6
# A page selection that keeps no page completes, and the queue goes on.
print_job none pcl5c -o page-set=even "$root/one.pdf"
[ -s "$root/none.pcl" ] && fail "a selection of no pages printed something"
/usr/bin/lpstat -h "$socket" -W completed -o pcl5c | tail -n 1 | grep -q "pcl5c-" || fail "the empty selection did not complete"
# The PaintJet XL's: bare, at 180 dpi, its copies sent again by the filter.
print_job paintjet paintjet-xl -n 2 "$root/report.pdf"
check_job paintjet paintjet-xl 6
head -c 9 "$root/paintjet.pcl" | grep -q "%-12345X" && fail "the PaintJet XL job is wrapped"
says paintjet "raster resolution 180 dots per inch"
echo "ok: pcl5c printed $(wc -c < "$root/two-sided.pcl") bytes in 3 pages, $(wc -c < "$root/draft.pcl") bytes for a draft page; paintjet-xl $(wc -c < "$root/paintjet.pcl") bytes in 6"
