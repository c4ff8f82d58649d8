#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR/fuzz, all at once, for FUZZ_SECONDS seconds (default 30)
# on a scratch copy of its seed corpus, and prints how many inputs each one ran.
# Exits non-zero when a target crashes or breaks an invariant; its log and the
# crashing input are then kept in the scratch directory named in the output.
#
#   FUZZ_SECONDS=60 bash fuzz/run.sh build/fuzz
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$1
seconds=${FUZZ_SECONDS:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "FUZZ_SECONDS must be a whole number of seconds above 0, not '$seconds'" >&2
  exit 2
fi
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tidlist_fuzz.XXXXXX")
keep_scratch=0
cleanup() { [ "$keep_scratch" -eq 1 ] || rm -rf "$scratch"; }
trap cleanup EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# The targets run side by side, each fuzzing on one core for the whole time.
names=()
pids=()
for target in "$build_dir"/fuzz/*_fuzz; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  work="$scratch/$name"
  mkdir -p "$work/corpus"
  if [ -d "$fuzz_dir/corpus/$name" ]; then
    cp -R "$fuzz_dir/corpus/$name/." "$work/corpus/"
  fi
  args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$work/")
  if [ -f "$fuzz_dir/$name.dict" ]; then
    args+=(-dict="$fuzz_dir/$name.dict")
  fi
  "$target" "${args[@]}" "$work/corpus" >"$work/log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done
targets=${#names[@]}

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  work="$scratch/$name"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$work/log" | tail -n 1)
    echo "$name: ${runs:-unknown} executions in ${seconds} s, no crash"
  else
    failed=$((failed + 1))
    keep_scratch=1
    echo "$name: FAILED (log and crashing input in $work)"
    tail -n 40 "$work/log"
  fi
done

if [ "$targets" -eq 0 ]; then
  echo "no fuzz targets in $build_dir/fuzz" >&2
  exit 1
fi
[ "$failed" -eq 0 ]
