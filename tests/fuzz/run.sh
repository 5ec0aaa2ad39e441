#!/usr/bin/env bash
# Replays every input that once broke a target (tests/fuzz/crashers, named
# after their target) and the seed corpus, then fuzzes each target for
# SECONDS (default 60). New inputs collect in BUILD/fuzz-corpus, not in the
# repository; a crash leaves its input in BUILD/fuzz-crashes and fails.
#
#   tests/fuzz/run.sh BUILD [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/fuzz-crashes"
for target in reader options packbits decode convert filter; do
  [ -x "$build/tests/fuzz/fuzz_$target" ] || { echo "== fuzz_$target: not built (needs libcups2-dev)"; continue; }
  work="$build/fuzz-corpus/$target"
  mkdir -p "$work"
  crashers=$(ls "$here/crashers/$target-"* 2>/dev/null || true)
  if [ -n "$crashers" ]; then
    echo "== fuzz_$target: replaying $(echo "$crashers" | wc -l) old crashers"
    # shellcheck disable=SC2086
    "$build/tests/fuzz/fuzz_$target" $crashers > "$build/fuzz-replay.log" 2>&1 || { cat "$build/fuzz-replay.log"; exit 1; }
  fi
  echo "== fuzz_$target: ${seconds}s"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$target-" \
    "$work" "$here/corpus/$target" 2>&1 | grep -E "^(stat::number_of_executed_units|stat::peak_rss|#[0-9]+ +DONE)|ERROR|SUMMARY" || true
  if ls "$build/fuzz-crashes/$target-"* >/dev/null 2>&1; then
    echo "fuzz_$target found a crash:" "$build/fuzz-crashes/$target-"*
    exit 1
  fi
done
