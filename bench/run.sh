#!/usr/bin/env bash
# Whole-process measurements on the standard images, printed as two tables.
#
# The default job, on the four images it takes: wall time (fastest of 9
# runs) of pclraster and of cat (the floor: reading the file), their ratio,
# the limit's time (bench/limit: the same job the shortest way) and
# pclraster's to it,
# pclraster's peak resident memory reading from a file and from a pipe,
# instructions per pixel from callgrind on 2048 x 1024; then, on the
# 2048 x 1024 images (ImageMagick refuses 32767 rows by default), the time of
# pclraster and of ImageMagick's PCL writer where `convert` is installed.
#
# The -pcl5c profile, on those four and the photograph-like image: wall
# time, its ratio to the default job's and to noisy-direct's default time,
# the limit's time (bench/limit -pcl5c) and pclraster's to it, peak memory
# from a file and a pipe, and instructions per pixel.
#
#   bench/run.sh BUILD
set -euo pipefail
build=$1
images=$build/bench-images
mkdir -p "$images"
cols=2048 rows=32767 small_rows=1024
kinds=(banded-palette noisy-palette noisy-direct low-depth)

for kind in "${kinds[@]}" photo; do
  [ -s "$images/$kind.ppm" ] || "$build/bench/make_images" "$kind" $cols $rows > "$images/$kind.ppm"
  [ -s "$images/$kind-small.ppm" ] || "$build/bench/make_images" "$kind" $cols $small_rows > "$images/$kind-small.ppm"
done

. "$(dirname "$0")/common.sh"

# Instructions per pixel of pclraster (options in $1) on a 2048 x 1024 image.
per_pixel() {
  if ! command -v valgrind >/dev/null 2>&1; then echo n/a; return; fi
  local refs
  # shellcheck disable=SC2086
  refs=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/pclraster" $1 "$2" 2>&1 >/dev/null \
         | awk '/refs:/ { gsub(",", "", $NF); print $NF }')
  awk -v r="$refs" -v p=$((cols * small_rows)) 'BEGIN { printf "%.1f", r / p }'
}

# ImageMagick's convert, under its own name when Debian has it there.
magick_convert=
for candidate in convert-im6.q16 convert; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" -version 2>/dev/null | grep -q "^Version: ImageMagick"; then
    magick_convert=$(command -v "$candidate")
    break
  fi
done

declare -A default_ms
echo "Default job"
echo
printf '| image | pclraster ms | cat ms | ratio | limit ms | / limit | peak MiB (file) | peak MiB (pipe) | instructions/pixel | pclraster ms, 2048 x 1024 | ImageMagick ms, 2048 x 1024 |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|\n'
for kind in "${kinds[@]}"; do
  img=$images/$kind.ppm
  ours=$(best_ms "$build/pclraster $img")
  default_ms[$kind]=$ours
  floor=$(best_ms "cat $img")
  # The limit (bench/limit.cpp) takes 8-bit samples only, and counts only
  # where its job is pclraster's, byte for byte.
  limit=n/a limit_ratio=n/a
  if "$build/bench/limit" "$img" 2> /dev/null | cmp -s - <("$build/pclraster" "$img" 2> /dev/null); then
    limit=$(best_ms "$build/bench/limit $img")
    limit_ratio=$(ratio "$ours" "$limit")
  fi
  rss_file=$(peak_mib "$build/pclraster $img")
  rss_pipe=$(peak_mib "cat $img | $build/pclraster")
  ipp=$(per_pixel "" "$images/$kind-small.ppm")
  ours_small=$(best_ms "$build/pclraster $images/$kind-small.ppm")
  magick=n/a
  [ -n "$magick_convert" ] && magick=$(best_ms "$magick_convert $images/$kind-small.ppm pcl:-")
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$kind" "$ours" "$floor" "$(ratio "$ours" "$floor")" \
    "$limit" "$limit_ratio" "$rss_file" "$rss_pipe" "$ipp" "$ours_small" "$magick"
done

echo
echo "The -pcl5c profile"
echo
printf '| image | -pcl5c ms | / default job | / noisy-direct default | limit ms | / limit | peak MiB (file) | peak MiB (pipe) | instructions/pixel |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for kind in "${kinds[@]}" photo; do
  img=$images/$kind.ppm
  ours=$(best_ms "$build/pclraster -pcl5c $img")
  versus=n/a
  [ -n "${default_ms[$kind]:-}" ] && versus=$(ratio "$ours" "${default_ms[$kind]}")
  limit=n/a limit_ratio=n/a
  if "$build/bench/limit" -pcl5c "$img" 2> /dev/null | cmp -s - <("$build/pclraster" -pcl5c "$img" 2> /dev/null); then
    limit=$(best_ms "$build/bench/limit -pcl5c $img")
    limit_ratio=$(ratio "$ours" "$limit")
  fi
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$kind" "$ours" "$versus" "$(ratio "$ours" "${default_ms[noisy-direct]}")" \
    "$limit" "$limit_ratio" "$(peak_mib "$build/pclraster -pcl5c $img")" "$(peak_mib "cat $img | $build/pclraster -pcl5c")" \
    "$(per_pixel -pcl5c "$images/$kind-small.ppm")"
done

# pcldecode on those jobs: the images back (to /dev/null) and the sheets at
# 300 dpi, against the time that made the job, and peak memory (the job,
# held once, is the largest thing held).
echo
echo "pcldecode on the -pcl5c jobs"
echo
printf '| image | job MiB | decode ms | / pclraster -pcl5c | peak MiB | sheets at 300 dpi ms | peak MiB, sheets |
'
printf '|---|---|---|---|---|---|---|
'
jobs=$build/bench-images/jobs
mkdir -p "$jobs"
for kind in "${kinds[@]}" photo; do
  img=$images/$kind.ppm job=$jobs/$kind.pcl
  [ -s "$job" ] || "$build/pclraster" -pcl5c "$img" > "$job" 2>/dev/null
  made=$(best_ms "$build/pclraster -pcl5c $img")
  decoded=$(best_ms "$build/pcldecode $job")
  printf '| %s | %s | %s | %s | %s | %s | %s |
' "$kind" "$(( $(stat -c %s "$job") / 1048576 ))" "$decoded" \
    "$(ratio "$decoded" "$made")" "$(peak_mib "$build/pcldecode $job")" "$(best_ms "$build/pcldecode -s 300 $job" 3)" \
    "$(peak_mib "$build/pcldecode -s 300 $job")"
done

# pcldecode on jobs made to cost memory: 16 MiB of one-byte commands and one
# sequence of eight million parameters, decoded and listed (to /dev/null).
# Commands are read one at a time: the job itself is the largest thing held.
echo
echo "pcldecode on 16 MiB jobs of tiny commands"
echo
hostile=$build/bench-images/hostile
mkdir -p "$hostile"
size=$((16 * 1024 * 1024))
# (The writers before head end by SIGPIPE, which pipefail would count.)
[ -s "$hostile/form-feeds.pcl" ] || { head -c $size /dev/zero | tr '\0' '\f' > "$hostile/form-feeds.pcl" || true; }
[ -s "$hostile/resets.pcl" ] || { yes $'\033E' | tr -d '\n' | head -c $size > "$hostile/resets.pcl" || true; }
[ -s "$hostile/parameters.pcl" ] ||
  { { printf '\033*v'; yes 1a | tr -d '\n' | head -c $((size - 6)) || true; printf '1A'; } > "$hostile/parameters.pcl"; }
printf '| job | peak MiB, images | peak MiB, -l | seconds, -l |\n'
printf '|---|---|---|---|\n'
for job in form-feeds resets parameters; do
  start=$(date +%s%N)
  listed=$(peak_mib "$build/pcldecode -l $hostile/$job.pcl")
  end=$(date +%s%N)
  printf '| %s | %s | %s | %s |\n' "$job" "$(peak_mib "$build/pcldecode $hostile/$job.pcl")" "$listed" \
    "$(awk -v n=$((end - start)) 'BEGIN { printf "%.1f", n / 1e9 }')"
done

# Streams of Letter pages at 300 dpi (2550 x 3300 pixels) under -pcl5c: one
# page and ten (banded, and photograph-like) from a pipe; memory should be
# that of one page, and time grow with the pages.
echo
echo "Streams of 300-dpi Letter pages under -pcl5c -resolution 300"
echo
printf '| pages | image | ms | ms a page | peak MiB (pipe) |\n'
printf '|---|---|---|---|---|\n'
for kind in banded-palette photo; do
  page=$images/letter-300-$kind.ppm
  [ -s "$page" ] || "$build/bench/make_images" "$kind" 2550 3300 > "$page"
  [ -s "$images/letter-300-$kind-10.ppm" ] || for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$page"; done > "$images/letter-300-$kind-10.ppm"
  for pages in 1 10; do
    stream=$page
    [ "$pages" = 10 ] && stream=$images/letter-300-$kind-10.ppm
    ms=$(best_ms "cat $stream | $build/pclraster -pcl5c -resolution 300")
    printf '| %s | %s | %s | %s | %s |\n' "$pages" "$kind" "$ms" "$((ms / pages))" \
      "$(peak_mib "cat $stream | $build/pclraster -pcl5c -resolution 300")"
  done
done

# A stream whose pages grow (10200 pixels wide, 3000 to 13000 rows, as
# bitmaps): one page is held at a time, so the stream's peak memory is that
# of its largest page alone.
echo
echo "A stream of growing pages under -pcl5c: peak memory against its largest page"
echo
grow=$images/growing
mkdir -p "$grow"
bitmap() { printf 'P4\n10200 %d\n' "$1"; head -c $((1275 * $1)) /dev/urandom; }
[ -s "$grow/largest.pbm" ] || bitmap 13000 > "$grow/largest.pbm"
[ -s "$grow/stream.pbm" ] || { for rows in 3000 6000 9000 13000; do bitmap "$rows"; done > "$grow/stream.pbm"; }
printf '| input | peak MiB |\n|---|---|\n'
printf '| the largest page (10200 x 13000) alone | %s |\n' "$(peak_mib "$build/pclraster -pcl5c $grow/largest.pbm")"
printf '| four pages, 3000 to 13000 rows | %s |\n' "$(peak_mib "$build/pclraster -pcl5c $grow/stream.pbm")"

# The CUPS driver on CUPS's own chain (cupsfilter with the build's filter and
# the PCL 5c printer's PPD): Debian's text PDFs, CUPS's test page and a
# photograph fitted to a Letter page, at 150, 300 and 600 dpi. Job size a
# page; the chain's time up to the raster, written into a pipe as CUPS hands
# it to the driver, against the filter's alone on that raster (read from a
# file; the fastest of five each); the filter's peak memory.
echo
echo "The CUPS driver, PCL 5c printer: CUPS's chain against the filter"
echo
if ! [ -x /usr/sbin/cupsfilter ] || ! [ -f "$build/ppd/pclraster-pcl5c.ppd" ] || ! [ -x "$build/rastertopclraster" ]; then
  echo "(skipped: needs cupsfilter, the filter and its PPD: Debian packages cups, cups-filters, cups-ppdc, libcups2-dev)"
  exit 0
fi
chain=$(mktemp -d /tmp/pclraster-bench-XXXXXX)
trap 'rm -rf "$chain"' EXIT
make_cups_chain "$chain" "$build"
documents=()
for doc in /usr/share/cups/data/default-testpage.pdf /usr/share/doc/fontconfig/fontconfig-user.pdf.gz \
           /usr/share/doc/shared-mime-info/*.pdf; do
  [ -f "$doc" ] || continue
  name=$(basename "${doc%.gz}")
  case $doc in *.gz) zcat "$doc" > "$chain/$name" ;; *) cp "$doc" "$chain/$name" ;; esac
  documents+=("$chain/$name")
done
cp "$images/photo-small.ppm" "$chain/photograph.ppm"
documents+=("$chain/photograph.ppm")
chmod -R a+rX "$chain"
cupsfilter="/usr/sbin/cupsfilter -c $chain/cups-files.conf -p $chain/pclraster-pcl5c.ppd -e"
printf '| document | dpi | pages | job KB a page | chain ms a page | filter ms a page | filter / chain | filter peak MiB |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for doc in "${documents[@]}"; do
  for dpi in 150 300 600; do
    options="-o Resolution=${dpi}x${dpi}dpi -o fit-to-page"
    $cupsfilter $options -m application/vnd.cups-raster "$doc" > "$chain/page.ras" 2>/dev/null
    $cupsfilter $options -m printer/pclraster "$doc" > "$chain/job.pcl" 2>/dev/null
    pages=$("$build/pcldecode" -l "$chain/job.pcl" | grep -c "form feed" || true)
    [ "$pages" -gt 0 ] || { echo "| $(basename "$doc") | $dpi | no pages | | | | | |"; continue; }
    chain_ms=$(best_ms "$cupsfilter $options -m application/vnd.cups-raster $doc | cat" 5)
    # The filter as the chain runs it: the resolution named.
    filter="$build/rastertopclraster 1 user title 1 Resolution=${dpi}x${dpi}dpi < $chain/page.ras"
    filter_ms=$(best_ms "$filter" 5)
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$(basename "$doc")" "$dpi" "$pages" \
      "$(( $(stat -c %s "$chain/job.pcl") / pages / 1000 ))" "$((chain_ms / pages))" "$((filter_ms / pages))" \
      "$(ratio "$filter_ms" "$chain_ms")" "$(peak_mib "$filter")"
  done
done

# A camera-sized photograph (4000 x 3000 pixels) printed as a user prints
# it, fitted to Letter by CUPS at the queue's defaults, at each print
# quality: the resolution its page goes at, the job's size, the chain's time
# up to the raster and the filter's on it, and the filter's peak memory.
echo
echo "A camera-sized photograph through CUPS's chain, at each print quality"
echo
[ -s "$images/camera.ppm" ] || "$build/bench/make_images" photo 4000 3000 > "$images/camera.ppm"
cp "$images/camera.ppm" "$chain/camera.ppm"
chmod a+r "$chain/camera.ppm"
printf '| quality | sent at dpi | job MB | chain ms | filter ms | filter peak MiB |\n|---|---|---|---|---|---|\n'
for quality in normal:4 draft:3 high:5; do
  options="-o print-quality=${quality#*:}"
  $cupsfilter $options -m application/vnd.cups-raster "$chain/camera.ppm" > "$chain/page.ras" 2>/dev/null
  $cupsfilter $options -m printer/pclraster "$chain/camera.ppm" > "$chain/job.pcl" 2>/dev/null
  sent=$("$build/pcldecode" -l "$chain/job.pcl" | grep -oE "raster resolution [0-9]+" | head -n 1 | grep -oE "[0-9]+$")
  chain_ms=$(best_ms "$cupsfilter $options -m application/vnd.cups-raster $chain/camera.ppm | cat" 3)
  filter="$build/rastertopclraster 1 user title 1 print-quality=${quality#*:} < $chain/page.ras"
  printf '| %s | %s | %s | %s | %s | %s |\n' "${quality%:*}" "$sent" \
    "$(awk -v b="$(stat -c %s "$chain/job.pcl")" 'BEGIN { printf "%.1f", b / 1e6 }')" "$chain_ms" \
    "$(best_ms "$filter" 3)" "$(peak_mib "$filter")"
done
