#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ (clang, libFuzzer, ASan and UBSan) and runs each of them
# for SECONDS (default 600) over its seed corpus tests/fuzz/corpus/<target>/. New inputs go to
# build-fuzz/corpus/<target>/, crash inputs to build-fuzz/crashes/; a crash input worth keeping is
# copied into the seed corpus by hand, where the test run (scripts/test.sh) replays it from then on.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]; ORVANE_FUZZ_PARALLEL targets run at once (default 6),
# ORVANE_FUZZ_TIMEOUT seconds per input (default 25).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-600}"
shift || true
BUILD_DIR="${ORVANE_FUZZ_BUILD_DIR:-build-fuzz}"
PARALLEL="${ORVANE_FUZZ_PARALLEL:-6}"
# Seconds one input may take before libFuzzer calls it a hang. On a busy machine a slow input is not a
# hang: a long run beside builds wants more (every timeout input so far replayed in under a second).
INPUT_TIMEOUT="${ORVANE_FUZZ_TIMEOUT:-25}"

bash scripts/build_fuzz.sh

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do
    name="$(basename "$src" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

mkdir -p "$BUILD_DIR/crashes" "$BUILD_DIR/logs"
export ASAN_OPTIONS="abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
# The archive and workbook targets write a file per input: in memory they run several times faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  FUZZ_TMP="$(mktemp -d /dev/shm/orvane-fuzz.XXXXXX)"
  trap 'rm -rf "$FUZZ_TMP"' EXIT
  export TMPDIR="$FUZZ_TMP"
fi

run_one() {
  local t="$1"
  mkdir -p "$BUILD_DIR/corpus/$t" "tests/fuzz/corpus/$t"
  echo "fuzz: $t for ${SECONDS_EACH}s"
  local rc=0
  "$BUILD_DIR/tests/fuzz/fuzz_$t" "$BUILD_DIR/corpus/$t" "tests/fuzz/corpus/$t" \
    -max_total_time="$SECONDS_EACH" -print_final_stats=1 -rss_limit_mb=4096 -timeout="$INPUT_TIMEOUT" \
    -artifact_prefix="$BUILD_DIR/crashes/$t-" >"$BUILD_DIR/logs/$t.log" 2>&1 || rc=$?
  # The last status line: executions, coverage and features reached.
  grep -E '^#[0-9]+' "$BUILD_DIR/logs/$t.log" | tail -n 1 | sed "s/^/fuzz: $t: /"
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$BUILD_DIR/logs/$t.log" | sed "s/^/fuzz: $t: /"
  # Edges of our own sources reached by the whole corpus, per file that the target reaches at all
  # (the sanitizers' checks are edges too, so no file gets to 100 %).
  "$BUILD_DIR/tests/fuzz/fuzz_$t" -runs=0 -print_coverage=1 "$BUILD_DIR/corpus/$t" "tests/fuzz/corpus/$t" 2>&1 |
    awk -v t="$t" '/^(UN)?COVERED_FUNC:/ && $NF ~ /\/src\/core\// {
        split($5, e, "/"); f = $NF; sub(/:[0-9]+$/, "", f); sub(/.*\/src\/core\//, "", f);
        covered[f] += e[1]; total[f] += e[2] }
      END { for (f in total) if (covered[f] > 0)
              printf "fuzz: %s: coverage %s %d/%d edges (%.0f%%)\n", t, f, covered[f], total[f], 100 * covered[f] / total[f] }' |
    sort
  return $rc
}

failed=0
pids=()
names=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  while [ "$(jobs -rp | wc -l)" -ge "$PARALLEL" ]; do sleep 1; done
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]} FOUND A CRASH (see $BUILD_DIR/logs/${names[$i]}.log and $BUILD_DIR/crashes/)"
    failed=1
  fi
done
exit $failed
