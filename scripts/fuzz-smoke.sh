#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/, with clang) and runs each one briefly from its seed
# corpus in fuzz/corpus/: a smoke run of about a minute in all. A different time per harness, in
# seconds, may be given: scripts/fuzz-smoke.sh 600 is a long run. What a run finds goes to
# build/fuzz/artifacts/; the corpus it grows stays in build/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
harnesses=(arguments fields record script csv json classic)

cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz

mkdir -p build/fuzz/artifacts
failed=0
for harness in "${harnesses[@]}"; do
  # Absolute paths: a harness works in a folder of its own.
  corpus=$PWD/build/fuzz/corpus/$harness
  mkdir -p "$corpus"
  # Memory stays bounded: no input may take more than 1 GB in all or 256 MB at once.
  if build/fuzz/fuzz_"$harness" "$corpus" "$PWD/fuzz/corpus/$harness" -max_total_time="$seconds" \
      -rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$PWD/build/fuzz/artifacts/$harness-" >"build/fuzz/$harness.log" 2>&1; then
    echo "fuzz $harness: $(grep -E '^stat::number_of_executed_units' "build/fuzz/$harness.log" | awk '{print $2}') runs," \
      "$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "build/fuzz/$harness.log" | tail -1), passed"
  else
    echo "fuzz $harness: FAILED, see build/fuzz/$harness.log"
    grep -E 'invariant broken|ERROR|SUMMARY' "build/fuzz/$harness.log" | head -5 || true
    failed=$((failed + 1))
  fi
done
echo "fuzzing: $(( ${#harnesses[@]} - failed )) passed, $failed failed"
exit $(( failed > 0 ))
