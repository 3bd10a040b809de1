#!/usr/bin/env bash
# The capture benchmark: builds the release programs, generates the workloads, and prints for
# each run of tabsnap its lines and megabytes per second, its peak memory at 20,000 lines, at a
# tenth of the full size and at the full size, and its speed as a ratio to the I/O floor
# (bench/floor.cpp: the same input read and the same number of bytes written, in 64 KiB blocks
# with 16 MiB of disk space set aside ahead, as the table writer writes). Each round runs every program once,
# the floors and the baseline among them, so that the machine's noise hits them alike, and each
# run from the same state of memory (see measure below); the figures are medians over the rounds.
#   bench/run.sh                      RUNS=7 LINES=2000000 by default
#   BASELINE=<commit> bench/run.sh    also builds that commit's tabsnap (in a worktree under
#                                     build/, removed afterwards) and runs it side by side
#   TABSNAP=<program> bench/run.sh    measures that program in place of the tree's own
# Workloads:
#   W1   directory-listing lines into one C 78 field
#   W2   name,ext,size,date,flag lines into five typed fields
#   W3   W2's data as quoted CSV under a header line, the fields inferred and given
#        (when tabsnap takes --csv and --header)
#   W3f  daily prices in CSV as programs write them: float64 text of up to 17 significant
#        digits, lines of about 100 bytes and records of 93, the fields inferred and given
#   W4   W2's data as JSON Lines of objects, the fields inferred and given (when tabsnap takes --json)
#   W5   a spreadsheet's CSV export of orders (header, CR LF, quoted commas, doubled quotes, empty
#        values, ISO dates, decimals; about 9 % of the records over 64 bytes or holding ""), the
#        fields given and inferred, and given with --encoding=cp1252 (when tabsnap takes --csv)
#   W5w  the same orders with more columns, lines of about 78 bytes into records of 84
#   W5n  the orders with a note over two or three lines in one record in four, so that about a
#        quarter of the blocks begin inside a quoted value; the fields given (records of 91 bytes)
#        and inferred
#   W5r  W5 with carriage returns alone for line ends (old Mac exports), the fields given
#   W1 and W5 with -T, their lines through the line filter
#   W1 with --encoding=cp1252, on its ASCII lines and on a variant whose names have accented
#        letters (when tabsnap takes --encoding)
#   W2 with --append onto a table of W2, against a fresh W2 run (when tabsnap takes --append)
#   W1m  W1's lines made 262 to 323 bytes long, into one M field with --memo and, for the cost of
#        the memo text, into one C 254 field that cuts them (when tabsnap takes --memo)
# Each with --threads=1 and by default when tabsnap takes --threads, else by default only.
# Safe mode (-S), and --sync in normal and in safe mode, on W1 at a tenth of the full size.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-7}
lines=${LINES:-2000000}
small=20000
middle=$((lines / 10))
warm_default=$((lines * 100 + 32 * 1024 * 1024))   # beyond the tables of up to 99-byte records
baseline=${BASELINE:-}
[[ $runs =~ ^[1-9][0-9]*$ && $lines =~ ^[1-9][0-9]*$ ]] || { echo "RUNS and LINES are positive numbers" >&2; exit 2; }

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABSNAP_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target bench_tools >/dev/null
tools=$PWD/build/bench/bench
new=${TABSNAP:-$PWD/build/bench/tabsnap}
work=$(mktemp -d)
# The workloads' inputs in memory where the system has a memory file system: a file system on
# disk may drop a file from its cache between two runs (some machines page out the cache of files
# left unread for a second or two), and the run that reads it next would read the disk alone.
# The tables are written where $TMPDIR is, as users' tables are.
inputs=$work
if [[ -d /dev/shm && -w /dev/shm ]]; then inputs=$(mktemp -d /dev/shm/tabsnap-bench.XXXXXX); fi
base_tree=$PWD/build/bench-baseline
cleanup() {
  rm -rf "$work" "$inputs"
  if [[ -d $base_tree/src ]]; then git worktree remove --force "$base_tree/src"; fi
  rm -rf "$base_tree"
}
trap cleanup EXIT

base=
if [[ -n $baseline ]]; then
  base_commit=$(git rev-parse --verify --quiet "$baseline^{commit}") || { echo "no commit $baseline" >&2; exit 2; }
  rm -rf "$base_tree"
  git worktree add --detach --quiet "$base_tree/src" "$base_commit"
  cmake -S "$base_tree/src" -B "$base_tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABSNAP_BUILD_TESTS=OFF \
    >/dev/null
  cmake --build "$base_tree/build" --target tabsnap >/dev/null
  base=$work/tabsnap-baseline
  cp "$base_tree/build/tabsnap" "$base"
  git worktree remove --force "$base_tree/src"
  rm -rf "$base_tree"
fi

# accepts PROGRAM OPTION...: the program makes a table with the options and says nothing.
accepts() {
  local probe=$work/probe output
  mkdir -p "$probe"
  printf 'a,b\n1,2\n' >"$probe/input"
  output=$(cd "$probe" && "$1" -u "${@:2}" probe <input 2>&1) && [[ -z $output ]]
}
long_options_accepted() {  # long_options_accepted PROGRAM ARGUMENTS...
  local program=$1 argument options=()
  shift
  for argument; do [[ $argument == --* ]] && options+=("$argument"); done
  ((${#options[@]} == 0)) || accepts "$program" "${options[@]}"
}
threads=false csv=false encoding=false json=false append=false memo=false sync=false
accepts "$new" --threads=1 && threads=true
accepts "$new" --append && append=true
accepts "$new" --memo && memo=true
accepts "$new" --sync && sync=true
accepts "$new" --csv --header && csv=true
accepts "$new" --encoding=cp1252 && encoding=true
probe_json() {  # the --json probe: a JSON Lines record in place of the CSV lines
  local probe=$work/probe-json output
  mkdir -p "$probe"
  printf '{"a":1}\n' >"$probe/input"
  output=$(cd "$probe" && "$1" -u --json probe <input 2>&1) && [[ -z $output ]]
}
probe_json "$new" && json=true

generate() {  # generate KIND NAME: the workload at full size, at a tenth of it and at 20,000 lines
  "$tools/bench_generate" "$1" "$lines" >"$inputs/$2.txt"
  "$tools/bench_generate" "$1" "$middle" >"$inputs/$2-middle.txt"
  "$tools/bench_generate" "$1" "$small" >"$inputs/$2-small.txt"
}
generate listing w1
generate fields w2
if $csv; then
  generate csv w3
  generate prices w3f
  generate spreadsheet w5
  generate spreadsheet-wide w5w
  generate spreadsheet-notes w5n
  generate spreadsheet-cr w5r
fi
if $encoding; then generate listing-utf8 w1u; fi
if $json; then generate json w4; fi
if $memo; then generate listing-long w1m; fi

# The runs of tabsnap, each by an id: its workload, its label, its input and its arguments.
w2_fields="name,c,8 ext,c,3 size,n,10 date,d flag,l"   # records of 1 + 8 + 3 + 10 + 8 + 1 = 31 bytes
# records of 1 + 4 + 8 + 4 * 18 + 8 = 93 bytes
w3f_fields="symbol,c,4 date,d open,n,18,15 high,n,18,15 low,n,18,15 close,n,18,15 volume,n,8"
# records of 1 + 7 + 11 + 14 + 8 + 3 + 7 + 13 = 64 bytes, and of 84 for W5w
w5_fields="id,n,7 customer,c,11 item,c,14 date,d quantity,n,3 price,n,7,2 note,c,13"
w5w_fields="id,n,7 customer,c,11 item,c,14 date,d quantity,n,3 price,n,7,2 total,n,9,2 note,c,10 city,c,5 shipped,d paid,l"
w5n_fields="id,n,7 customer,c,11 item,c,14 date,d quantity,n,3 price,n,7,2 note,c,40"
ids=()
declare -A workload label input arguments
add_run() {  # add_run ID WORKLOAD LABEL INPUT ARGUMENTS
  ids+=("$1")
  workload[$1]=$2 label[$1]=$3 input[$1]=$4 arguments[$1]=$5
}
add() {  # add ID WORKLOAD LABEL INPUT ARGUMENTS: a run with --threads=1 and by default, or by default only
  if $threads; then
    add_run "$1-t1" "$2" "--threads=1${3:+ $3}" "$4" "--threads=1 $5"
    add_run "$1" "$2" "default${3:+ $3}" "$4" "$5"
  else
    add_run "$1" "$2" "${3:-plain}" "$4" "$5"
  fi
}
add w1 W1 "" w1 "-u listing"
# W1 through the line filter of -T, which drops none of its lines: what filtering costs.
add w1t W1 "-T" w1 "-u -T listing"
if $encoding; then
  add w1e W1 "--encoding=cp1252" w1 "-u --encoding=cp1252 listing"
  add w1u W1u "" w1u "-u listing"
  add w1ue W1u "--encoding=cp1252" w1u "-u --encoding=cp1252 listing"
fi
add w2 W2 "" w2 "-u $w2_fields fields"
if $csv; then
  add w3e W3 "--csv --header, fields given" w3 "-u --csv --header $w2_fields fields"
  add w3i W3 "--csv --header, inferred" w3 "-u --csv --header fields"
  add w3fe W3f "--csv --header, fields given" w3f "-u --csv --header $w3f_fields prices"
  add w3fi W3f "--csv --header, inferred" w3f "-u --csv --header prices"
  add w5e W5 "--csv --header, fields given" w5 "-u --quiet --csv --header $w5_fields orders"
  add w5i W5 "--csv --header, inferred" w5 "-u --quiet --csv --header orders"
  # W5 through the line filter of -T, which drops none of its lines.
  add w5t W5 "--csv --header -T, fields given" w5 "-u --quiet --csv --header -T $w5_fields orders"
  if $encoding; then
    add w5c W5 "--csv --encoding=cp1252, fields given" w5 "-u --quiet --csv --header --encoding=cp1252 $w5_fields orders"
  fi
  add w5we W5w "--csv --header, fields given" w5w "-u --quiet --csv --header $w5w_fields orders"
  if $threads; then add_run w5we-t4 W5w "--threads=4 --csv --header, fields given" w5w "--threads=4 -u --quiet --csv --header $w5w_fields orders"; fi
  add w5ne W5n "--csv --header, fields given" w5n "-u --quiet --csv --header $w5n_fields orders"
  add w5ni W5n "--csv --header, inferred" w5n "-u --quiet --csv --header orders"
  add w5re W5r "--csv --header, fields given" w5r "-u --quiet --csv --header $w5_fields orders"
fi
# W2 at other thread counts, for the default's choice.
if $threads; then
  for n in 2 4 8 "$(nproc)"; do
    [[ -n ${workload[w2-t$n]:-} ]] || add_run "w2-t$n" W2 "--threads=$n" w2 "--threads=$n -u $w2_fields fields"
  done
fi
if $json; then
  add w4e W4 "--json, fields given" w4 "-u --json $w2_fields fields"
  add w4i W4 "--json, inferred" w4 "-u --json fields"
fi
if $memo; then
  add w1m W1m "--memo, one M field" w1m "-u --memo line,m listing"
  add w1c W1m "one C 254 field, cut" w1m "-u --quiet line,c,254 listing"
fi

# The baseline runs what it accepts; where it lacks --threads, its one run by default stands for
# its --threads=1 run too.
declare -A base_key base_arguments
if [[ -n $base ]]; then
  for id in "${ids[@]}"; do
    read -ra words <<<"${arguments[$id]}"
    if [[ ${words[0]} == --threads=1 ]] && ! accepts "$base" --threads=1; then words=("${words[@]:1}"); fi
    long_options_accepted "$base" "${words[@]}" || continue
    base_key[$id]=base-${input[$id]}-${words[*]// /_}
    base_key[$id]=${base_key[$id]//[^A-Za-z0-9_.=-]/_}
    base_arguments[${base_key[$id]}]="${words[*]}"
  done
fi

run=$work/run
mkdir -p "$work/tables"
# measure KEY INPUT PROGRAM ARGUMENTS...: one timed run ("seconds KiB" appended to KEY.times); the
# table it made is kept as KEY.DBF. The folder starts empty, so that no run pays for removing or
# truncating the previous run's files.
# With `seed` set, that table is in the folder first (for --append), named as the run's table.
# Every run, the floors' as tabsnap's, starts from the same state of memory: bench_measure writes
# as many bytes as the run wrote last time (its unmeasured run's for the first; 16 MiB more for
# the program itself) into the folder, as a table is written, and removes them just before the
# run starts, so that the pages the run's table takes in the page cache were in use a moment ago.
# Where the system gives free memory back to a virtual machine's host (free page reporting), a
# page free for longer costs a fault in the host when the kernel clears it for the table, and a
# floor of 160 MB took 0.2 to 0.4 s in place of 0.05 s whenever it got such pages (most often in
# the first rounds), while a run right after a large table's removal did not.
seed=
declare -A made   # KEY: the bytes of the files that its last run left in the folder
measure() {
  local key=$1 input=$2 table
  shift 2
  rm -rf "$run"
  mkdir "$run"
  if [[ -n $seed ]]; then cp "$seed" "$run/fields.DBF"; fi
  sync   # the writes of earlier runs on disk, so that none of them slows this one
  local warm=$((${made[$key]:-${made[sizes-$key]:-$warm_default}} + 16 * 1024 * 1024))
  "$tools/bench_measure" --warm="$warm" "$input" "$run" "$@" >>"$work/$key.times" || { echo "failed: $*" >&2; exit 1; }
  made[$key]=$(find "$run" -type f -printf '%s\n' | awk '{bytes += $1} END {print bytes + 0}')
  for table in "$run"/*.DBF; do if [[ -e $table ]]; then mv "$table" "$work/tables/$key.DBF"; fi; done
}
group() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }   # 2000000 as 2,000,000
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
seconds() { awk '{print $1}' "$work/$1.times" | median; }
# The spread of a figure's rounds: the distance between their quartiles, in % of the median. A
# figure whose rounds fall into two groups shows it here.
spread() {
  awk '{print $1}' "$work/$1.times" | sort -n |
    awk '{v[NR] = $1} END {q1 = v[int((NR + 3) / 4)]; q3 = v[int((3 * NR + 3) / 4)]; m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
         printf "%.0f", (m > 0 ? 100 * (q3 - q1) / m : 0)}'
}
peak() { awk '$2 > m {m = $2} END {print m}' "$work/$1.times"; }

# One run of each, unmeasured, to learn the tables' sizes for the floors.
for id in "${ids[@]}"; do
  read -ra words <<<"${arguments[$id]}"
  measure "sizes-$id" "$inputs/${input[$id]}.txt" "$new" "${words[@]}"
done
declare -A floor_of floor_arguments
for id in "${ids[@]}"; do
  bytes=$(stat -c %s "$work/tables/sizes-$id.DBF")
  floor_of[$id]=floor-${input[$id]}-$bytes
  floor_arguments[floor-${input[$id]}-$bytes]="${input[$id]} $bytes"
done

round() {  # round NUMBER: every floor, every run of tabsnap and of the baseline, once
  local id words floor order program
  local -A done=()
  for id in "${ids[@]}"; do
    floor=${floor_of[$id]}
    if [[ -z ${done[$floor]:-} ]]; then
      done[$floor]=1
      read -ra words <<<"${floor_arguments[$floor]}"
      # Written as the table writer writes: 64 KiB writes, 16 MiB of disk space set aside ahead.
      FLOOR_WRITE=65536 FLOOR_RESERVE=16777216 measure "$floor" "$inputs/${words[0]}.txt" "$tools/bench_floor" floor.out \
        "${words[1]}"
    fi
    order=(new base)
    if (($1 % 2)); then order=(base new); fi   # the programs take turns at going first
    for program in "${order[@]}"; do
      read -ra words <<<"${arguments[$id]}"
      if [[ $program == new ]]; then
        measure "$id" "$inputs/${input[$id]}.txt" "$new" "${words[@]}"
        measure "$id-middle" "$inputs/${input[$id]}-middle.txt" "$new" "${words[@]}"
        measure "$id-small" "$inputs/${input[$id]}-small.txt" "$new" "${words[@]}"
      elif [[ -n ${base_key[$id]:-} && -z ${done[${base_key[$id]}]:-} ]]; then
        done[${base_key[$id]}]=1
        read -ra words <<<"${base_arguments[${base_key[$id]}]}"
        measure "${base_key[$id]}" "$inputs/${input[$id]}.txt" "$base" "${words[@]}"
      fi
    done
  done
  if $append; then  # W2 onto the table of W2 that its unmeasured run made
    seed=$work/tables/sizes-w2.DBF
    if $threads; then measure w2a-t1 "$inputs/w2.txt" "$new" --threads=1 -u --append fields; fi
    measure w2a "$inputs/w2.txt" "$new" -u --append fields
    seed=
  fi
  measure safe-normal "$inputs/w1-middle.txt" "$new" -u listing
  measure safe "$inputs/w1-middle.txt" "$new" -u -s listing
  if $sync; then
    measure sync-normal "$inputs/w1-middle.txt" "$new" -u --sync listing
    measure sync-safe "$inputs/w1-middle.txt" "$new" -u -s --sync listing
  fi
  if [[ -n $base ]]; then measure safe-base "$inputs/w1-middle.txt" "$base" -u -s listing; fi
}
for ((number = 0; number < runs; number++)); do round "$number"; done

# The report.
program="tabsnap $(git rev-parse --short HEAD)"
git diff --quiet HEAD -- . 2>/dev/null || program="$program with changes"
if [[ -n ${TABSNAP:-} ]]; then program=$TABSNAP; fi
echo "tabsnap capture benchmark: $(group "$lines") lines, medians of $runs runs, $(nproc) cores, $program" \
  "${base:+against baseline $(git rev-parse --short "$base_commit")}"
echo "(± is the distance between the rounds' quartiles in % of the median)"
columns='%-4s %-40s %9s %8s %8s %5s %8s %5s %8s %9s %9s %9s %10s %10s\n'
printf "$columns" "" "" "M lines" "" "" "" "floor" "" "to" "peak KiB" "peak KiB" "peak KiB" "${base:+baseline}" \
  "${base:+speed new/}"
printf "$columns" "" "" "a second" "MB/s" seconds "±%" seconds "±%" floor "$(group "$small")" "$(group "$middle")" \
  "$(group "$lines")" "${base:+seconds}" "${base:+baseline}"
for id in "${ids[@]}"; do
  t=$(seconds "$id")
  f=$(seconds "${floor_of[$id]}")
  b=
  if [[ -n ${base_key[$id]:-} ]]; then b=$(seconds "${base_key[$id]}"); fi
  awk -v w="${workload[$id]}" -v l="${label[$id]}" -v t="$t" -v f="$f" -v b="$b" -v n="$lines" \
    -v ts="$(spread "$id")" -v fs="$(spread "${floor_of[$id]}")" \
    -v bytes="$(stat -c %s "$inputs/${input[$id]}.txt")" -v ks="$(peak "$id-small")" -v km="$(peak "$id-middle")" \
    -v k="$(peak "$id")" \
    'BEGIN {
       printf "%-4s %-40s %9.2f %8.1f %8.3f %5s %8.3f %5s %8.2f %9d %9d %9d", w, l, n / t / 1e6, bytes / t / 1e6, t, ts, f, fs, f / t, ks, km, k
       if (b != "") printf " %10.3f %10.2f", b, b / t
       printf "\n"
     }'
done

ratio() { awk -v a="$(seconds "$1")" -v b="$(seconds "$2")" 'BEGIN {printf "%.2f", a / b}'; }
ratio_of_bytes() {
  awk -v a="$(stat -c %s "$inputs/$1.txt")" -v b="$(stat -c %s "$inputs/$2.txt")" 'BEGIN {printf "%.2f", a / b}'
}
variants=("")
if $threads; then variants=("-t1" ""); fi
setting() { [[ $1 == -t1 ]] && echo --threads=1 || echo default; }
if $encoding; then
  for v in "${variants[@]}"; do
    echo "--encoding=cp1252, $(setting "$v"): time $(ratio "w1e$v" "w1$v") of the plain run's on W1 (target at most 1.5)," \
      "$(ratio "w1ue$v" "w1u$v") on W1u (W1 with accented names)"
  done
fi
if $csv; then
  for v in "${variants[@]}"; do
    echo "W3, $(setting "$v"): time $(ratio "w3e$v" "w2$v") of W2's plain run's with the fields given (target at most 1.5)," \
      "$(ratio "w3i$v" "w2$v") inferred (target at most 3); peak memory target under 8192 KiB"
    echo "W3f, $(setting "$v"): time $(ratio "w3fi$v" "w3fe$v") of its run with the fields given when inferred;" \
      "$(ratio "w3fe$v" "w3e$v") of W3's with the fields given, for $(ratio_of_bytes w3f w3) times its bytes"
  done
fi
to_floor() { awk -v a="$(seconds "$1")" -v b="$(seconds "${floor_of[$1]}")" 'BEGIN {printf "%.2f", a / b}'; }
if $csv; then
  for v in "${variants[@]}"; do
    recoded=
    if $encoding; then recoded=", $(to_floor "w5c$v") given with --encoding=cp1252"; fi
    echo "W5, $(setting "$v"): $(to_floor "w5e$v") times the floor's time with the fields given (target at most 1.5 by" \
      "default), $(to_floor "w5i$v") inferred (target at most 2.5)$recoded"
  done
  if $threads; then
    echo "W5w: one thread's time $(ratio w5we-t1 w5we-t4) times that at 4 threads (target at least 3)," \
      "$(ratio w5we-t1 w5we) times the default's"
  fi
fi
if $threads; then
  echo "W2 by threads: 1 $(seconds w2-t1) s, 2 $(seconds w2-t2) s, 4 $(seconds w2-t4) s, 8 $(seconds w2-t8) s," \
    "$(nproc) $(seconds "w2-t$(nproc)") s; default $(seconds w2) s; peak KiB 1 $(peak w2-t1), 4 $(peak w2-t4)," \
    "$(nproc) $(peak "w2-t$(nproc)")"
fi
if $json; then
  for v in "${variants[@]}"; do
    echo "W4, $(setting "$v"): time $(ratio "w4e$v" "w2$v") of W2's plain run's with the fields given (target at most 2 on" \
      "one thread), $(ratio "w4i$v" "w2$v") inferred (target at most 3 on one thread); peak memory target under 16384 KiB"
  done
fi
if $append; then
  for v in "${variants[@]}"; do
    echo "--append of W2 onto a table of W2, $(setting "$v"): $(seconds "w2a$v") s, time $(ratio "w2a$v" "w2$v") of a" \
      "fresh W2 run's (target at most 1.1)"
  done
fi
if $memo; then
  for v in "${variants[@]}"; do
    echo "--memo, W1m, $(setting "$v"): $(seconds "w1m$v") s into one M field, $(seconds "w1c$v") s into one C 254" \
      "field that cuts the lines: $(ratio "w1m$v" "w1c$v") times"
  done
fi
awk -v s="$(seconds safe)" -v n="$(seconds safe-normal)" -v l="$(group "$middle")" \
  'BEGIN {printf "safe mode (-S), W1 at %s lines: %.3f s against %.3f s in normal mode, %.1f times slower\n", l, s, n, s / n}'
if $sync; then
  awk -v sn="$(seconds sync-normal)" -v n="$(seconds safe-normal)" -v ss="$(seconds sync-safe)" -v s="$(seconds safe)" \
    -v l="$(group "$middle")" -v fs="$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work")" \
    'BEGIN {printf "--sync, W1 at %s lines (tables on %s): %.3f s against %.3f s without it in normal mode, %.2f times;" \
            " %.3f s against %.3f s in safe mode, %.2f times\n", l, fs, sn, n, sn / n, ss, s, ss / s}'
fi
if [[ -n $base ]]; then
  awk -v s="$(seconds safe)" -v b="$(seconds safe-base)" \
    'BEGIN {printf "safe mode (-S), the baseline: %.3f s, %.2f times the new time\n", b, b / s}'
fi

# Tables that must be the same bytes.
same() { cmp -s "$work/tables/$1.DBF" "$work/tables/$2.DBF" && echo same || echo DIFFERENT; }
checks=()
if $threads; then
  for id in "${ids[@]}"; do
    if [[ $id == *-t1 ]]; then checks+=("${workload[$id]} ${label[$id]} and by default: $(same "$id" "${id%-t1}")"); fi
  done
fi
checks+=("W1 with -T and W1: $(same w1t w1)")
if $csv; then
  checks+=("W3 with the fields given and W2: $(same w3e w2)")
  checks+=("W3f with the fields given and inferred: $(same w3fe w3fi)")
  checks+=("W5 with -T and W5: $(same w5t w5e)")
  checks+=("W5r (carriage returns alone) and W5: $(same w5re w5e)")
fi
if $json; then checks+=("W4 with the fields given and W2: $(same w4e w2)"); fi
# The appended table holds W2's records twice, after its header.
records() { tail -c +"$(($(od -An -tu2 -j8 -N2 "$1") + 1))" "$1" | head -c -1; }
twice() { cmp -s <(records "$work/tables/w2.DBF"; records "$work/tables/w2.DBF") <(records "$work/tables/w2a.DBF") &&
  echo same || echo DIFFERENT; }
if $append; then checks+=("W2 appended onto W2 and W2's records twice: $(twice)"); fi
if [[ -n $base ]]; then checks+=("W1 in safe mode and the baseline's: $(same safe safe-base)"); fi
for id in "${ids[@]}"; do
  if [[ -n ${base_key[$id]:-} && ${workload[$id]} != W[34]* && ${arguments[$id]} != *--encoding* ]]; then
    checks+=("${workload[$id]} ${label[$id]} and the baseline: $(same "$id" "${base_key[$id]}")")
  fi
done
if ((${#checks[@]} > 0)); then
  echo "tables that must be the same bytes:"
  printf '  %s\n' "${checks[@]}"
fi
echo "targets: W2 --threads=1 at least 2.5 times the baseline's speed; by default W1 at least 1.00 and W2 at least" \
  "0.80 to floor; peak memory under 16384 KiB and the same at $(group "$small"), $(group "$middle") and $(group "$lines") lines"
