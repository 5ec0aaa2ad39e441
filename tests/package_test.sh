#!/bin/sh
# Builds the Debian package, unpacks it into a temporary root and runs the
# installed programs there on the sample image; where the build has the CUPS
# driver, checks its filter and PPD where CUPS looks for them.
#   package_test.sh BUILD SOURCE
set -eu
build=$1
source=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# dpkg-deb's own temporary files too, whatever ends it.
export TMPDIR="$root"
cd "$build"
cpack -G DEB -B "$root/out" > "$root/cpack.log" 2>&1 || { cat "$root/cpack.log"; exit 1; }
deb=$(ls "$root"/out/pclraster_*.deb)
info=$(dpkg-deb --info "$deb")
echo "$info" | grep -q "Package: pclraster"
echo "$info" | grep -q "Depends:.*libc6"
dpkg -x "$deb" "$root/root"
for f in usr/bin/pclraster usr/bin/pcldecode usr/share/man/man1/pclraster.1.gz usr/share/man/man1/pcldecode.1.gz; do
  [ -f "$root/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
"$root/root/usr/bin/pclraster" "$source/examples/sample.ppm" > "$root/sample.pcl" 2> "$root/err"
grep -q "13 colors found" "$root/err"
"$root/root/usr/bin/pcldecode" "$root/sample.pcl" > "$root/back.ppm"
# The decoded image has the sample's pixels (the sample's header has a comment).
[ "$(tail -c 115200 "$root/back.ppm" | cksum)" = "$(tail -c 115200 "$source/examples/sample.ppm" | cksum)" ]
if [ -f "$build/rastertopclraster" ]; then
  for f in usr/lib/cups/filter/rastertopclraster usr/share/ppd/pclraster/pclraster-pcl5c.ppd \
           usr/share/ppd/pclraster/pclraster-paintjet-xl.ppd \
           usr/share/man/man8/rastertopclraster.8.gz; do
    [ -f "$root/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
  done
  echo "$info" | grep -q "Depends:.*libcups2"
  echo "$info" | grep -q "Recommends:.*cups-filters"
  # cupstestppd finds the filter the PPD names in the unpacked root. It
  # takes a filter only from root's files, as a package installs them; a
  # user's unpacked files are the user's, so a user's run checks the PPDs
  # without their filter (whose place is checked above).
  if [ "$(id -u)" = 0 ]; then
    cupstestppd -I filename -R "$root/root" "$root"/root/usr/share/ppd/pclraster/*.ppd
  else
    echo "not root: the PPDs checked without the filter's ownership, which only root's files have"
    cupstestppd -I filename -I filters "$root"/root/usr/share/ppd/pclraster/*.ppd
  fi
fi
if [ -f "$build/pclraster-printer-app" ]; then
  app=$(ls "$root"/out/pclraster-printer-app_*.deb)
  app_info=$(dpkg-deb --info "$app")
  echo "$app_info" | grep -q "Package: pclraster-printer-app"
  echo "$app_info" | grep -q "Depends:.*ghostscript"
  echo "$app_info" | grep -q "Depends:.*libpappl1 (>= [0-9.]*), libpappl1 (<< 1\.[0-9]*~)" ||
    { echo "the application's package does not bound its PAPPL: $(echo "$app_info" | grep Depends)"; exit 1; }
  echo "$app_info" | grep -q "postinst"
  dpkg -x "$app" "$root/app"
  for f in usr/bin/pclraster-printer-app usr/lib/systemd/system/pclraster-printer-app.service \
           usr/share/man/man8/pclraster-printer-app.8.gz; do
    [ -f "$root/app/$f" ] || { echo "missing from the application's package: $f"; exit 1; }
  done
  # The programs' package has none of the application's files.
  [ ! -e "$root/root/usr/bin/pclraster-printer-app" ] || { echo "the application is in the programs' package"; exit 1; }
  unit=$root/app/usr/lib/systemd/system/pclraster-printer-app.service
  grep -q "^ExecStart=/usr/bin/pclraster-printer-app server" "$unit"
  # The service runs as its own user, in a sandbox systemd rates well.
  grep -q "^User=pclraster-printer-app$" "$unit" || { echo "the service runs as root"; exit 1; }
  if systemd-analyze --help 2>/dev/null | grep -q -- "--offline"; then
    score=$(systemd-analyze security --offline=true "$unit" 2>&1 | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
    [ -n "$score" ] || { echo "systemd-analyze gave no exposure level"; exit 1; }
    awk -v s="$score" 'BEGIN { exit !(s <= 4.5) }' || { echo "the service's exposure level is $score, over 4.5"; exit 1; }
    echo "the service's exposure level: $score"
  fi
  echo "$app_info" | grep -q "Depends:.*adduser"
  "$root/app/usr/bin/pclraster-printer-app" drivers | grep -q '^pcl5c "HP PCL 5c colour printer"'
  echo "package ok: $(basename "$app")"
fi
echo "package ok: $(basename "$deb")"
