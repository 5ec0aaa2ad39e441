#!/bin/bash
# Each room of src/ includes only its own headers and those of the rooms it
# stands on: data flows one way, and no room reaches sideways or up.
set -u
src=${1:?usage: layering_test.sh SRC_DIR}
# room: the rooms it may include besides its own
declare -A below=(
  [base]=""
  [pixmap]="base"
  [pcl]="base pixmap"
  [raster]="base pixmap pcl"
  [cli]="base pixmap pcl"
  [decode]="base pixmap"
  [filter]="base pixmap pcl raster"
  [app]="base pixmap pcl raster"
)
status=0
for dir in "$src"/*/; do
  room=$(basename "$dir")
  if [[ ! -v below[$room] ]]; then
    echo "src/$room: a room this test does not know; give it its place"
    status=1
    continue
  fi
  allowed=" $room ${below[$room]} "
  while IFS=: read -r file _ line; do
    included=${line#*\"}
    included=${included%%/*}
    if [[ $allowed != *" $included "* ]]; then
      echo "${file#"$src"/}: includes src/$included (src/$room stands on: ${below[$room]:-nothing})"
      status=1
    fi
  done < <(grep -rn '^#include "[a-z_]*/' "$dir")
done
exit $status
