#!/usr/bin/env bash
# Runs libFuzzer targets for a fixed time each, two at a time (the machines have two cores).
#   scripts/run-fuzzers.sh SECONDS OUTPUT_DIR BINARY:CORPUS...
# Each target starts from its committed corpus (CORPUS, only read) and writes what it finds
# to OUTPUT_DIR/<name>/: new inputs in corpus/, a failing input as crash-*, leak-*, timeout-*
# or oom-*, its log in log.txt. Fails when any target fails, after showing that log's end.
set -euo pipefail

seconds=$1
output=$2
shift 2

run_one() {
  local seconds=$1 output=$2 binary=${3%%:*} corpus=${3#*:}
  local name
  name=$(basename "$binary")
  mkdir -p "$output/$name/corpus" "$corpus"
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$output/$name/" "$output/$name/corpus" "$corpus" >"$output/$name/log.txt" 2>&1; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$output/$name/log.txt" | grep -o '[0-9]*$') executions in ${seconds} s"
  else
    echo "$name: ÉCHEC (journal : $output/$name/log.txt)"
    tail -n 40 "$output/$name/log.txt"
    return 1
  fi
}
export -f run_one

printf '%s\n' "$@" | xargs -P 2 -I{} bash -c 'run_one "$@"' _ "$seconds" "$output" {}
