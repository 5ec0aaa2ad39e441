# A CUPS scheduler of a test's own, sourced by the tests that print through
# one: its configuration and its folders under the test's folder, listening
# on a local socket only, browsing nothing.
#
#   with_driver ROOT FILTER PPD-FOLDER
# Makes ROOT/lib (CUPS's filters and backends, and this driver's filter)
# and ROOT/data (CUPS's data, with the driver's PPDs where cups-driverd
# looks for models, as pclraster-under-test-MODEL.ppd, so that an installed
# package's are not taken for them), to give start_cupsd. The scheduler runs
# filters as the user lp, who may not reach the build (a checkout in a
# private home): the filter and the PPDs are copies anyone may read.
with_driver() {
  local root=$1 filter=$2 ppds=$3 entry model
  mkdir -p "$root"/{lib/filter,data/model}
  for entry in /usr/lib/cups/*; do
    [ "$(basename "$entry")" = filter ] || ln -s "$entry" "$root/lib/"
  done
  for entry in /usr/lib/cups/filter/*; do
    [ "$(basename "$entry")" = rastertopclraster ] || ln -s "$entry" "$root/lib/filter/"
  done
  cp "$filter" "$root/lib/filter/rastertopclraster"
  chmod 755 "$root/lib/filter/rastertopclraster"
  for entry in /usr/share/cups/*; do
    [ "$(basename "$entry")" = model ] || ln -s "$entry" "$root/data/"
  done
  for model in pcl5c paintjet-xl; do
    cp "$ppds/pclraster-$model.ppd" "$root/data/model/pclraster-under-test-$model.ppd"
    chmod 644 "$root/data/model/pclraster-under-test-$model.ppd"
  done
}
#
#   start_cupsd ROOT SERVER-BIN DATA-DIR [cups-files.conf lines]
# Sets socket (the scheduler's socket) and cups_pid; returns 1 when the
# scheduler does not start here (its output then on standard output).
start_cupsd() {
  local root=$1 serverbin=$2 datadir=$3 extra=${4:-}
  mkdir -p "$root"/{etc/ppd,spool/tmp,cache,state,log}
  chmod 1777 "$root/spool/tmp"
  chmod 755 "$root/spool"
  socket=$root/cups.sock
  cat > "$root/etc/cups-files.conf" <<CONF
ServerRoot $root/etc
ServerBin $serverbin
DataDir $datadir
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
Printcap $root/printcap
SystemGroup root
$extra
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
  cups_pid=$!
  for _ in $(seq 100); do [ -S "$socket" ] && return 0; sleep 0.1; done
  cat "$root/log/cupsd.out"
  return 1
}
