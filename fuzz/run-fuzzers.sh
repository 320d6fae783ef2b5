#!/usr/bin/env bash
# Runs every built fuzz target for SECONDS seconds each, one after another,
# then prints what each one ran and reached. Usage: run-fuzzers.sh SECONDS
# The committed seeds in fuzz/corpus/<target>/ are read, never written: what
# a run discovers goes to build-fuzz/corpus/<target>/, crashes and hangs to
# build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
build=build-fuzz
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

summary=()
failed=0
for fuzzer in "$build"/fuzz/*_fuzzer; do
  name="$(basename "$fuzzer")"
  seeds="fuzz/corpus/$name"
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  dict=()
  if [ -f "fuzz/$name.dict" ]; then
    dict=(-dict="fuzz/$name.dict")
  fi
  log="$build/$name.log"
  echo "== $name: ${seconds}s"
  status=0
  "$fuzzer" "$corpus" "$seeds" "${dict[@]}" -max_total_time="$seconds" -timeout=25 \
    -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  reached="$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]* ft: [0-9]*' | tail -n 1 || true)"
  if [ "$status" -ne 0 ]; then
    failed=1
    tail -n 60 "$log"
    summary+=("$name: FAILED (exit $status) after ${runs:-?} runs, $reached; see $log and $artifacts")
  else
    summary+=("$name: ${runs:-?} runs, $reached")
  fi
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
