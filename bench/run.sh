#!/usr/bin/env bash
# Whole-process measurements on the standard images, printed as a table:
# median wall time of 5 runs of pclraster and of cat (the floor: reading the
# file), their ratio, pclraster's peak resident memory reading from a file
# and from a pipe, instructions per pixel from callgrind; then, on the
# 2048 x 1024 images (ImageMagick refuses 32767 rows by default), the time
# of pclraster and of ImageMagick's PCL writer where `convert` is installed.
#
#   bench/run.sh BUILD
set -euo pipefail
build=$1
images=$build/bench-images
mkdir -p "$images"
cols=2048 rows=32767 small_rows=1024
kinds=(banded-palette noisy-palette noisy-direct low-depth)

for kind in "${kinds[@]}"; do
  [ -s "$images/$kind.ppm" ] || "$build/bench/make_images" "$kind" $cols $rows > "$images/$kind.ppm"
  [ -s "$images/$kind-small.ppm" ] || "$build/bench/make_images" "$kind" $cols $small_rows > "$images/$kind-small.ppm"
done

# Median wall time in milliseconds of five runs of a shell command.
median_ms() {
  local times=()
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N)
    bash -c "$1" > /dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
}

# Peak resident memory in MiB of a shell command.
peak_mib() {
  /usr/bin/time -f '%M' bash -c "$1" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.0f", $1 / 1024}'
}

have_convert=no
if command -v convert >/dev/null 2>&1 && convert -version 2>/dev/null | grep -q ImageMagick; then have_convert=yes; fi
have_time=no
[ -x /usr/bin/time ] && have_time=yes

printf '| image | pclraster ms | cat ms | ratio | peak MiB (file) | peak MiB (pipe) | instructions/pixel | pclraster ms, 2048 x 1024 | ImageMagick ms, 2048 x 1024 |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for kind in "${kinds[@]}"; do
  img=$images/$kind.ppm
  ours=$(median_ms "$build/pclraster $img")
  floor=$(median_ms "cat $img")
  ratio=$(awk -v a="$ours" -v b="$floor" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
  rss_file=n/a rss_pipe=n/a
  if [ $have_time = yes ]; then
    rss_file=$(peak_mib "$build/pclraster $img")
    rss_pipe=$(peak_mib "cat $img | $build/pclraster")
  fi
  ipp=n/a
  if command -v valgrind >/dev/null 2>&1; then
    refs=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/pclraster" "$images/$kind-small.ppm" 2>&1 >/dev/null \
           | awk '/refs:/ { gsub(",", "", $NF); print $NF }')
    ipp=$(awk -v r="$refs" -v p=$((cols * small_rows)) 'BEGIN { printf "%.1f", r / p }')
  fi
  ours_small=$(median_ms "$build/pclraster $images/$kind-small.ppm")
  magick=n/a
  [ $have_convert = yes ] && magick=$(median_ms "convert $images/$kind-small.ppm pcl:-")
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$kind" "$ours" "$floor" "$ratio" "$rss_file" "$rss_pipe" "$ipp" "$ours_small" "$magick"
done
