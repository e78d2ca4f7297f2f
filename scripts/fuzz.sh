#!/usr/bin/env bash
# Builds the fuzzers (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ (or $FUZZ_BUILD_DIR) and runs
# all four at once for the given number of seconds each (default 60), from
# the seeds in fuzz/corpus/ and what earlier runs kept. Fails when one finds
# a crash, a sanitizer report or a broken invariant; the input that did it
# is left in build-fuzz/fuzz-runs/<fuzzer>/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
fuzzers=(state_text value_text process duck_bus)

cmake -S "$root" --preset fuzz -B "$build"
cmake --build "$build" --target fuzzers

export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
# A smaller quarantine for freed memory keeps four fuzzers at once lean.
export ASAN_OPTIONS="quarantine_size_mb=64:${ASAN_OPTIONS:-}"
runs="$build/fuzz-runs"
pids=()
for name in "${fuzzers[@]}"; do
  mkdir -p "$runs/$name/corpus"
  options=(-max_total_time="$seconds" -timeout=20 -print_final_stats=1 -artifact_prefix="$runs/$name/")
  if [ -f "$root/fuzz/$name.dict" ]; then options+=(-dict="$root/fuzz/$name.dict"); fi
  "$build/fuzz/${name}_fuzzer" "${options[@]}" "$runs/$name/corpus" "$root/fuzz/corpus/$name" \
    >"$runs/$name/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!fuzzers[@]}"; do
  name="${fuzzers[$i]}"
  log="$runs/$name/log"
  if wait "${pids[$i]}"; then
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)"
    echo "fuzz: $name: $executions runs in ${seconds} s, $coverage"
  else
    echo "fuzz: $name FAILED, see $log:"
    tail -n 40 "$log"
    failed=1
  fi
  # A fuzzer that aborted left its private duck bus behind.
  "$build/tools/pumo-bus-remove" "pumo-fuzz-process-${pids[$i]}" "pumo-fuzz-bus-${pids[$i]}"
done
exit "$failed"
