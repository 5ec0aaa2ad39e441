#!/usr/bin/env bash
# The README's map of the takeovers of PAPPL is the list (takeovers.def):
# one row of the README's table for each row of the list, in its order,
# with its function, kind, versions, unit, fault and test. On a difference
# it prints the table the list makes, to paste into the README.
#
#   takeovers_map_test.sh README TAKEOVERS-DEF
set -u
readme=$1 list=$2
expected=$(awk '
  /^TAKEOVER\(/ { row = ""; on = 1 }
  on { line = $0; sub(/^ +/, "", line); row = row (row == "" ? "" : " ") line }
  on && /"\)$/ {
    on = 0
    sub(/^TAKEOVER\(/, "", row); sub(/\)$/, "", row)
    n = split(row, part, ", ")
    function_name = part[1]; kind = part[2]; first = part[3]; last = part[4]; unit = part[5]
    test_name = part[n]
    fault = part[6]; for (i = 7; i < n; ++i) fault = fault ", " part[i]
    gsub(/"/, "", first); gsub(/"/, "", last); gsub(/"/, "", test_name)
    gsub(/" "/, "", fault); gsub(/"/, "", fault)
    versions = first (last == "" ? " and later" : (last == first ? "" : " to " last))
    printf "| `%s` | %s | %s | `%s` | %s | `%s` |\n", function_name, kind, versions, unit, fault, test_name
  }' "$list")
actual=$(grep '^| `[A-Za-z0-9_]*` | \(public\|private\|libcups\|libc\) |' "$readme")
if [ "$expected" != "$actual" ]; then
  echo "FAIL: the README's map of the takeovers is not the list's; the list makes:"
  echo "$expected"
  exit 1
fi
echo "ok: $(echo "$expected" | wc -l) takeovers in the README's map"
