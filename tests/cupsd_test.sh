#!/bin/bash
# One print through a real cupsd: the test starts its own scheduler with its
# own configuration in a temporary folder, listening on a local socket only,
# finds this driver's PPD with lpinfo -m, adds a queue with it and a file
# device, prints a PDF of three pages with lp, and decodes what the queue
# wrote. The scheduler runs filters as the user lp, who may not reach the
# build (a checkout in a private home directory): the filter and the PPD are
# copied into the test's own folder, which anyone may read, and the PPD under
# a name of its own, so that an installed package's is not taken for it.
#
#   cupsd_test.sh FILTER PPD PCLDECODE
# Exits 77 (skipped) where the machine cannot run a scheduler.
set -u
filter=$(realpath "$1") ppd=$(realpath "$2") pcldecode=$(realpath "$3")
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/bin/lp /usr/bin/lpstat /usr/sbin/cupsfilter; do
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
cp "$ppd" "$root/data/model/pclraster-under-test.ppd"
chmod 644 "$root/data/model/pclraster-under-test.ppd"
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

model=pclraster-under-test.ppd
/usr/sbin/lpinfo -h "$socket" -m 2>/dev/null | grep -q "^$model " || fail "lpinfo -m does not list the driver"
/usr/sbin/lpadmin -h "$socket" -p paintjet -E -v "file://$root/out/job.pcl" -m "$model" || fail "lpadmin -m $model"
for line in $(seq 150); do echo "Line $line of a document printed through a real cupsd."; done > "$root/report.txt"
/usr/sbin/cupsfilter -m application/pdf "$root/report.txt" > "$root/report.pdf" 2>/dev/null || fail "making the PDF"
/usr/bin/lp -h "$socket" -d paintjet "$root/report.pdf" || fail "lp"

for _ in $(seq 600); do
  [ -z "$(/usr/bin/lpstat -h "$socket" -o paintjet 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(/usr/bin/lpstat -h "$socket" -o paintjet 2>/dev/null)" ] || fail "the job did not finish"
[ -s "$root/out/job.pcl" ] || fail "the queue wrote nothing"
grep -q "^paintjet .* total 3 " "$root/log/page_log" || fail "the page log does not count 3 pages"

# The PCL 5c printer's job (the PPD's default): one wrapper, three pages.
head -c 9 "$root/out/job.pcl" | grep -q "%-12345X" || fail "the job does not start with Universal Exit Language"
"$pcldecode" "$root/out/job.pcl" > "$root/pages.ppm" || fail "pcldecode refused the job"
"$pcldecode" -l "$root/out/job.pcl" > "$root/listing.txt"
images=$(grep -c "end raster graphics" "$root/listing.txt")
[ "$images" = 3 ] || fail "$images images instead of 3"
[ "$(grep -c "form feed" "$root/listing.txt")" = 3 ] || fail "not three form feeds"
echo "ok: lp printed $(wc -c < "$root/out/job.pcl") bytes, decoded into 3 pages"
