# The measures every benchmark script takes, sourced by them.

# Wall time in milliseconds of a shell command: the fastest of nine runs
# (or of $2), the one a shared or virtual machine disturbed least (its
# median moves by a third from one run of this script to the next; the
# fastest by a few per cent).
best_ms() {
  local best=
  for _ in $(seq "${2:-9}"); do
    local start end
    start=$(date +%s%N)
    bash -c "$1" > /dev/null 2>&1
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# Peak resident memory in MiB of a shell command.
peak_mib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' bash -c "$1" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.0f", $1 / 1024}'
  else
    echo n/a
  fi
}

# The ratio of two numbers, to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# A folder for CUPS's own chain with this build's filter and PPD in it:
# CUPS's filters beside the build's rastertopclraster in DIR/lib/filter,
# the PPD in DIR, and DIR/cups-files.conf for `cupsfilter -c`.
make_cups_chain() {
  local dir=$1 build=$2
  chmod 755 "$dir"
  mkdir -p "$dir/lib/filter"
  for entry in /usr/lib/cups/filter/*; do
    [ "$(basename "$entry")" = rastertopclraster ] || ln -s "$entry" "$dir/lib/filter/"
  done
  cp "$build/rastertopclraster" "$dir/lib/filter/"
  cp "$build/ppd/pclraster-pcl5c.ppd" "$dir/"
  printf 'ServerBin %s\nDataDir /usr/share/cups\n' "$dir/lib" > "$dir/cups-files.conf"
}

# The PPD of HP's hpcups driver for a Color LaserJet 4600 (a PCL 5c
# printer), for tables that set our driver beside it: hplip's own, or made
# in DIR from the driver file that printer-driver-hpcups installs. Nothing
# when hpcups is not installed.
hpcups_ppd() {
  local dir=$1 ppd
  [ -x /usr/lib/cups/filter/hpcups ] || return 0
  ppd=$(ls /usr/share/ppd/hplip/HP/hp-color_laserjet_4600*.ppd* 2>/dev/null | head -n 1 || true)
  if [ -z "$ppd" ] && [ -f /usr/share/cups/drv/hpcups.drv ] && command -v ppdc > /dev/null; then
    mkdir -p "$dir/hpcups-ppd"
    ppdc -d "$dir/hpcups-ppd" /usr/share/cups/drv/hpcups.drv > /dev/null 2>&1 || true
    ppd=$(ls "$dir"/hpcups-ppd/hp-color_laserjet_4600*.ppd 2>/dev/null | head -n 1 || true)
  fi
  [ -z "$ppd" ] || echo "$ppd"
}
