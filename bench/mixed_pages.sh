#!/usr/bin/env bash
# Pages of photographs, text and lines through the CUPS driver at its
# defaults, printed as one table: each page (bench/make_pages) rendered by
# CUPS's own chain at 600 dpi into the driver, the job's size, and the job
# printed on a PCL 5c interpreter at 600 dpi held against Ghostscript's own
# 600-dpi rendering of the page: the SSIM of its text (1: the same), the
# PSNR of its photograph (dB, higher is closer; 99 the same) and of the
# band across a photograph's edges (odd-edges). The same for HP's hpcups
# driver (Color LaserJet 4600, Normal) where it is installed.
#
#   bench/mixed_pages.sh BUILD [INTERPRETER]
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")
interpreter=${2:-$source_dir/../shared/tools/gpcl6}
if ! [ -x "$build/rastertopclraster" ] || ! [ -f "$build/ppd/pclraster-pcl5c.ppd" ] || ! [ -x /usr/bin/gs ] ||
   ! [ -x /usr/sbin/cupsfilter ] || ! [ -x "$interpreter" ] || ! [ -x "$build/bench/make_pages" ]; then
  echo "(the mixed pages' table skipped: needs the CUPS driver and its PPD, cupsfilter, Ghostscript and a PCL interpreter)"
  exit 0
fi
. "$source_dir/bench/common.sh"
work=$(mktemp -d /tmp/pclraster-mixed-XXXXXX)
trap 'rm -rf "$work"' EXIT
make_cups_chain "$work" "$build"
cupsfilter="/usr/sbin/cupsfilter -c $work/cups-files.conf -e"
hp_ppd=$(hpcups_ppd "$work")

# The job's bytes in MB, and its text's SSIM and photograph's PSNR against
# the reference, and the PSNR of the band across its photograph's edges
# where the page has one.
measure() {
  local job=$1 regions=$2
  "$interpreter" -dNOPAUSE -dBATCH -dQUIET -sDEVICE=ppmraw -r600 -o "$work/printed.ppm" "$job" >/dev/null 2>&1
  local photo text edge
  photo=$(grep '^photo' "$regions" | cut -d' ' -f2 || true)
  text=$(grep '^text' "$regions" | cut -d' ' -f2)
  edge=$(grep '^edge' "$regions" | cut -d' ' -f2 || true)
  local scores photo_psnr=none edge_psnr=none
  # shellcheck disable=SC2086
  scores=$("$build/bench/compare_pages" "$work/reference.ppm" "$work/printed.ppm" "$text" $photo $edge)
  [ -n "$photo" ] && photo_psnr=$(echo "$scores" | sed -n 2p | cut -d' ' -f1)
  [ -n "$edge" ] && edge_psnr=$(echo "$scores" | sed -n 3p | cut -d' ' -f1)
  printf '%s | %s | %s | %s' "$(awk -v b="$(stat -c %s "$job")" 'BEGIN { printf "%.2f", b / 1e6 }')" \
    "$(echo "$scores" | sed -n 1p | cut -d' ' -f2)" "$photo_psnr" "$edge_psnr"
}

echo
echo "Pages of photographs and text through the CUPS driver at its defaults (600 dpi)"
echo
printf '| page | job MB | text SSIM | photo PSNR dB | edge PSNR dB | hpcups MB | hpcups text SSIM | hpcups photo PSNR dB | hpcups edge PSNR dB |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for kind in photo-60 photo-40 hairlines-gradient caption-400 caption-600 web-68 odd-edges text-over-photo; do
  "$build/bench/make_pages" "$kind" "$work/page.ps" > "$work/regions"
  chmod a+r "$work/page.ps"
  gs -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r600 -o "$work/reference.ppm" "$work/page.ps"
  $cupsfilter -p "$work/pclraster-pcl5c.ppd" -m printer/pclraster "$work/page.ps" > "$work/ours.pcl" 2>/dev/null
  ours=$(measure "$work/ours.pcl" "$work/regions")
  theirs="n/a | n/a | n/a | n/a"
  if [ -n "$hp_ppd" ]; then
    $cupsfilter -p "$hp_ppd" -m printer/hp "$work/page.ps" > "$work/hpcups.pcl" 2>/dev/null &&
      theirs=$(measure "$work/hpcups.pcl" "$work/regions")
  fi
  printf '| %s | %s | %s |\n' "$kind" "$ours" "$theirs"
done
[ -n "$hp_ppd" ] || echo "(hpcups: neither hplip nor printer-driver-hpcups is installed)"

# The same pages' 600-dpi CUPS raster, made once, through our filter and
# hpcups alone (fastest of 5 each), and each one's peak memory.
echo
echo "The CUPS driver against hpcups on the same 600-dpi raster"
echo
printf '| page | filter ms | filter peak MiB | hpcups ms | hpcups peak MiB | filter / hpcups |\n'
printf '|---|---|---|---|---|---|\n'
for kind in photo-60 photo-40 hairlines-gradient caption-400 caption-600 web-68 odd-edges text-over-photo; do
  "$build/bench/make_pages" "$kind" "$work/page.ps" > "$work/regions"
  chmod a+r "$work/page.ps"
  $cupsfilter -p "$work/pclraster-pcl5c.ppd" -m application/vnd.cups-raster "$work/page.ps" > "$work/page.ras" 2>/dev/null
  ours="PPD=$work/pclraster-pcl5c.ppd $build/rastertopclraster 1 user title 1 '' < $work/page.ras"
  ours_ms=$(best_ms "$ours" 5)
  theirs_ms=n/a theirs_mib=n/a ratio_to=n/a
  if [ -n "$hp_ppd" ]; then
    theirs="PPD=$hp_ppd /usr/lib/cups/filter/hpcups 1 user title 1 '' < $work/page.ras"
    theirs_ms=$(best_ms "$theirs" 5)
    theirs_mib=$(peak_mib "$theirs")
    ratio_to=$(ratio "$ours_ms" "$theirs_ms")
  fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "$kind" "$ours_ms" "$(peak_mib "$ours")" "$theirs_ms" "$theirs_mib" "$ratio_to"
done
