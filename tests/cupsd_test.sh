#!/bin/bash
# Printing through a real cupsd: the test starts its own scheduler with its
# own configuration in a temporary folder, listening on a local socket only,
# finds this driver's two models with lpinfo -m, adds a queue for each with
# a file device, prints a PDF of three pages with lp on each (two-sided on
# the PCL 5c printer, two copies on the PaintJet XL), and decodes what the
# queues wrote. The scheduler runs filters as the user lp, who may not reach the
# build (a checkout in a private home directory): the filter and the PPD are
# copied into the test's own folder, which anyone may read, and the PPDs under
# names of their own, so that an installed package's are not taken for them.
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

mkdir -p "$root"/{etc/ppd,lib,data/model,spool/tmp,cache,state,log,out}
chmod 1777 "$root/spool/tmp" "$root/out"
chmod 755 "$root/spool"
for entry in /usr/lib/cups/*; do
  [ "$(basename "$entry")" = filter ] || ln -s "$entry" "$root/lib/"
done
mkdir "$root/lib/filter"
for entry in /usr/lib/cups/filter/*; do
  [ "$(basename "$entry")" = rastertopclraster ] || ln -s "$entry" "$root/lib/filter/"
done
cp "$filter" "$root/lib/filter/rastertopclraster"
chmod 755 "$root/lib/filter/rastertopclraster"
# CUPS's data, with the driver's PPD where cups-driverd looks for models.
for entry in /usr/share/cups/*; do
  [ "$(basename "$entry")" = model ] || ln -s "$entry" "$root/data/"
done
for model in pcl5c paintjet-xl; do
  cp "$ppds/pclraster-$model.ppd" "$root/data/model/pclraster-under-test-$model.ppd"
  chmod 644 "$root/data/model/pclraster-under-test-$model.ppd"
done
socket=$root/cups.sock

cat > "$root/etc/cups-files.conf" <<CONF
ServerRoot $root/etc
ServerBin $root/lib
DataDir $root/data
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
FileDevice Yes
Printcap $root/printcap
SystemGroup root
CONF
cat > "$root/etc/cupsd.conf" <<CONF
Listen $socket
LogLevel info
MaxLogSize 0
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

/usr/sbin/cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" > "$root/log/cupsd.out" 2>&1 &
pid=$!
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || { cat "$root/log/cupsd.out"; echo "skipped: cupsd did not start here"; exit 77; }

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
  ATTR keyword requested-attributes print-quality-supported,printer-resolution-supported,sides-supported,media-source-supported,media-type-supported
  STATUS successful-ok
}
TEST
host=${socket//\//%2F}  # the scheduler's socket as the host of a URI
attributes() { /usr/bin/ipptool -t -v "ipp://$host/printers/$1" "$root/attributes.test" 2>&1; }
seen=$(attributes pcl5c)
for attribute in "print-quality-supported (1setOf enum) = draft,normal,high" \
                 "printer-resolution-supported (1setOf resolution) = 150dpi,300dpi,600dpi" \
                 "sides-supported (1setOf keyword) = one-sided,two-sided-long-edge,two-sided-short-edge" \
                 "media-source-supported (1setOf keyword) = auto,main,bottom,large-capacity,manual,manual-envelope,envelope-feeder" \
                 "media-type-supported (1setOf keyword) = stationery,bond,special,photographic-glossy,transparency"; do
  grep -qF "$attribute" <<< "$seen" || fail "pcl5c does not show $attribute: $seen"
done
seen=$(attributes paintjet-xl)
for attribute in "print-quality-supported (1setOf enum) = draft,normal,high" \
                 "printer-resolution-supported (resolution) = 180dpi" "sides-supported (keyword) = one-sided"; do
  grep -qF "$attribute" <<< "$seen" || fail "paintjet-xl does not show $attribute: $seen"
done
for line in $(seq 150); do echo "Line $line of a document printed through a real cupsd."; done > "$root/report.txt"
/usr/sbin/cupsfilter -m application/pdf "$root/report.txt" > "$root/report.pdf" 2>/dev/null || fail "making the PDF"
/usr/bin/lp -h "$socket" -d pcl5c -o sides=two-sided-long-edge "$root/report.pdf" || fail "lp on pcl5c"
/usr/bin/lp -h "$socket" -d paintjet-xl -n 2 "$root/report.pdf" || fail "lp on paintjet-xl"

for _ in $(seq 1200); do
  [ -z "$(/usr/bin/lpstat -h "$socket" -o 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(/usr/bin/lpstat -h "$socket" -o 2>/dev/null)" ] || fail "the jobs did not finish"

# Each job: its pages (all copies), each ending in a form feed, as many
# as the page log counts.
check_job() { # queue pages
  local job=$root/out/$1.pcl
  [ -s "$job" ] || fail "the queue $1 wrote nothing"
  grep -q "^$1 .* total $2 " "$root/log/page_log" || fail "the page log does not count $2 pages on $1"
  "$pcldecode" "$job" > "$root/$1.ppm" || fail "pcldecode refused the job of $1"
  "$pcldecode" -l "$job" > "$root/$1.txt"
  [ "$(grep -c "end raster graphics" "$root/$1.txt")" = "$2" ] || fail "$1: not $2 images"
  [ "$(grep -c "form feed" "$root/$1.txt")" = "$2" ] || fail "$1: not $2 form feeds"
}
check_job pcl5c 3
check_job paintjet-xl 6
# The PCL 5c printer's job: wrapped, at 600 dpi, on Letter, two-sided (the
# sheet selected once, before the first page).
head -c 9 "$root/out/pcl5c.pcl" | grep -q "%-12345X" || fail "the PCL 5c job does not start with Universal Exit Language"
grep -q "raster resolution 600 dots per inch" "$root/pcl5c.txt" || fail "the PCL 5c job is not at 600 dpi"
[ "$(grep -c "duplex 1 (long edge)" "$root/pcl5c.txt")" = 1 ] || fail "the PCL 5c job is not two-sided once"
grep -q "page size 2 (Letter)" "$root/pcl5c.txt" || fail "the PCL 5c job does not select Letter"
# The PaintJet XL's: bare, at 180 dpi.
head -c 9 "$root/out/paintjet-xl.pcl" | grep -q "%-12345X" && fail "the PaintJet XL job is wrapped"
grep -q "raster resolution 180 dots per inch" "$root/paintjet-xl.txt" || fail "the PaintJet XL job is not at 180 dpi"
echo "ok: pcl5c printed $(wc -c < "$root/out/pcl5c.pcl") bytes in 3 pages, paintjet-xl $(wc -c < "$root/out/paintjet-xl.pcl") bytes in 6"
