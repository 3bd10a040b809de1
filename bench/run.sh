#!/usr/bin/env bash
# The capture benchmark: builds the release programs, generates the workloads, and prints for each
# workload tabsnap's lines and megabytes per second, its peak memory, and its throughput as a
# ratio to the floor measured side by side in the same run (runs alternate, medians of RUNS).
#   bench/run.sh            RUNS=5 LINES=2000000 by default
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
lines=${LINES:-2000000}
small=20000
safe_lines=$((lines / 10))

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABSNAP_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target bench_tools >/dev/null
bin=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/bench/bench_generate" listing "$lines" >"$work/w1.txt"
"$bin/bench/bench_generate" listing "$small" >"$work/w1-small.txt"
"$bin/bench/bench_generate" listing "$safe_lines" >"$work/w1-safe.txt"
"$bin/bench/bench_generate" fields "$lines" >"$work/w2.txt"
"$bin/bench/bench_generate" fields "$small" >"$work/w2-small.txt"

w2_fields=(name,c,8 ext,c,3 size,n,10 date,d flag,l)   # records of 1 + 8 + 3 + 10 + 8 + 1 = 31 bytes

# measure NAME INPUT COMMAND...: appends "seconds kib" to $work/NAME.times
measure() {
  local name=$1 input=$2
  shift 2
  rm -f "$work"/*.DBF "$work/floor.out"   # so that no run pays for truncating the previous one's file
  "$bin/bench/bench_measure" "$input" "$work" "$@" >>"$work/$name.times"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
peak() { awk '{if ($2>m) m=$2} END {print m}' "$work/$1.times"; }
seconds() { awk '{print $1}' "$work/$1.times" | median; }

for ((run = 0; run < runs; run++)); do
  measure w1-floor "$work/w1.txt" "$bin/bench/bench_floor_pad"
  measure w1 "$work/w1.txt" "$bin/tabsnap" -u listing
  measure w2-floor "$work/w2.txt" "$bin/bench/bench_floor_copy" 31
  measure w2 "$work/w2.txt" "$bin/tabsnap" -u "${w2_fields[@]}" fields
  measure w1-safe-normal "$work/w1-safe.txt" "$bin/tabsnap" -u listing
  measure w1-safe "$work/w1-safe.txt" "$bin/tabsnap" -u -s listing
  measure w1-small "$work/w1-small.txt" "$bin/tabsnap" -u listing
  measure w2-small "$work/w2-small.txt" "$bin/tabsnap" -u "${w2_fields[@]}" fields
done

report() {  # report LABEL NAME INPUT FLOOR TARGET
  local label=$1 name=$2 input=$3 floor=$4 target=$5
  local t f mb
  t=$(seconds "$name")
  f=$(seconds "$floor")
  mb=$(stat -c %s "$input")
  awk -v label="$label" -v t="$t" -v f="$f" -v n="$lines" -v mb="$mb" -v kib="$(peak "$name")" -v target="$target" \
    'BEGIN {printf "%-4s %10.0f lines/s %8.1f MB/s  peak %5d KiB  %.3f s (floor %.3f s)  ratio %.2f (target %.2f)\n",
            label, n / t, mb / t / 1e6, kib, t, f, f / t, target}'
}

echo "tabsnap capture benchmark: $lines lines, median of $runs runs, $(nproc) cores"
report W1 w1 "$work/w1.txt" w1-floor 0.70
report W2 w2 "$work/w2.txt" w2-floor 0.25
echo "peak memory: W1 $(peak w1-small) KiB at $small lines, $(peak w1) KiB at $lines lines;" \
  "W2 $(peak w2-small) KiB at $small lines, $(peak w2) KiB at $lines lines (limit 8192 KiB, spread 256 KiB)"
awk -v s="$(seconds w1-safe)" -v n="$(seconds w1-safe-normal)" -v l="$safe_lines" \
  'BEGIN {printf "safe mode (-S), W1 at %d lines: %.3f s against %.3f s in normal mode, %.1f times slower\n", l, s, n, s / n}'
