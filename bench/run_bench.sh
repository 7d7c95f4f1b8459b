#!/usr/bin/env bash
# run_bench.sh: how fast kolvos2 and kolvdos turn large binkd logs into a
# report, held against `wc -l` (the floor: read every byte, find line ends)
# and against bench/node_figures.awk (the same per-node work, scripted), and
# how much memory they take at the peak.
#
#   bench/run_bench.sh [--size 300M] [--runs 5] [--build DIR] [--dir DIR]
#                      [--big] [--tiny] [--timeout SECONDS]
#
#   --size SIZE   size of the generated logs (default 300M; K/M/G suffixes)
#   --runs N      timed rounds, each command once per round; the median is
#                 reported (default 5)
#   --build DIR   where kolvos2, kolvdos and tools/binkd_loggen are (default ./build)
#   --dir DIR     where the logs are generated, once (default $KOLV_BENCH_DIR
#                 or /tmp/kolv-bench); a log is made again only when its
#                 arguments or the generator change
#   --big         add the 1 GB log, for peak memory only (skipped by default)
#   --tiny        a 1 MB log and one run: checks that the benchmark works
#   --timeout S   longest one run may take (default 900)
#
# Cases: a log of SIZE with 300 nodes and LF line ends; the same log with
# CR LF; a log of SIZE with 3000 nodes; the first log read from a pipe on
# standard input; with --big, a 1 GB log. The programs run as
# `PROGRAM LOG REPORT` with their progress lines sent to /dev/null.
# Ratios are the program's median time over the reference's median time:
# below 1 the program is faster. Peak memory is the "Maximum resident set
# size" of one separate run under /usr/bin/time -v. The exit status is 1 when
# a program failed a run (kolvdos's exit status 1 on the 3000-node log, which
# holds more nodes than its table, is its normal end there); otherwise 0.
set -euo pipefail

size=300M
runs=5
build=./build
dir=${KOLV_BENCH_DIR:-/tmp/kolv-bench}
big=0
run_timeout=900

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit "${1:-0}"
}

while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --big) big=1; shift ;;
    --tiny) size=1M; runs=1; shift ;;
    --timeout) run_timeout=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    *) echo "run_bench.sh: unknown option $1" >&2; usage 2 >&2 ;;
  esac
done

export LC_ALL=C
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
awk_script=$here/node_figures.awk
[ -d "$build" ] || { echo "run_bench.sh: no build directory $build (see --build)" >&2; exit 1; }
build=$(cd "$build" && pwd)
kolvos2=$build/kolvos2
kolvdos=$build/kolvdos
loggen=$build/tools/binkd_loggen
[ -x "$loggen" ] || loggen=$build/binkd_loggen
for program in "$kolvos2" "$kolvdos" "$loggen"; do
  if [ ! -x "$program" ]; then
    echo "run_bench.sh: $program is missing; build first:" >&2
    echo "  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2" >&2
    exit 1
  fi
done

# Peak memory needs GNU time.
gnu_time=/usr/bin/time
if [ ! -x "$gnu_time" ] && [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null; then
  echo "installing GNU time for the memory figures..."
  apt-get install -y -qq time > /dev/null 2>&1 ||
    { apt-get update -qq > /dev/null 2>&1 && apt-get install -y -qq time > /dev/null 2>&1; } || true
fi
[ -x "$gnu_time" ] || { gnu_time=; echo "note: /usr/bin/time is missing: no memory figures"; }

mkdir -p "$dir"
work=$(mktemp -d "${TMPDIR:-/tmp}/kolv-bench-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
report=$work/report.txt

echo "logs in $dir; $runs round(s), each command once per round; timing by date +%s.%N"
echo "awk: $(readlink -f "$(command -v awk)")"

# make_log NAME ARGS...: the log $dir/NAME, generated unless an identical
# one (same arguments, same generator) is there already.
make_log() {
  local name=$1
  shift
  local log=$dir/$name stamp
  stamp="$* $(cksum < "$loggen")"
  if [ -f "$log" ] && [ -f "$log.args" ] && [ "$(cat "$log.args")" = "$stamp" ]; then
    return
  fi
  echo "generating $name ($*)..."
  rm -f "$log.args"
  "$loggen" "$@" --out "$log"
  echo "$stamp" > "$log.args"
}

# median: the median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# time_commands CMD...: runs each shell command once per round, $runs
# rounds, so that a slow spell of the machine falls on all of them alike;
# prints the median wall time in seconds of each, one line per command, or
# rc=N with the exit status of its first failed run (124: timed out).
time_commands() {
  local count=$# round i cmd t0 t1
  for ((i = 0; i < count; i++)); do
    : > "$work/times.$i"
    rm -f "$work/failed.$i"
  done
  for ((round = 0; round < runs; round++)); do
    i=0
    for cmd in "$@"; do
      if [ ! -f "$work/failed.$i" ]; then
        t0=$(date +%s.%N)
        if bash -o pipefail -c "$cmd" > /dev/null 2>&1; then
          t1=$(date +%s.%N)
          echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >> "$work/times.$i"
        else
          echo "rc=$?" > "$work/failed.$i"
        fi
      fi
      i=$((i + 1))
    done
  done
  for ((i = 0; i < count; i++)); do
    if [ -f "$work/failed.$i" ]; then cat "$work/failed.$i"; else median < "$work/times.$i"; fi
  done
}

# peak_memory CMD: the peak resident memory, in KiB, of one run of CMD, in
# which the program under test is started through $TIMEV (a word of CMD);
# rc=N when the run fails.
peak_memory() {
  local cmd=$1
  [ -n "$gnu_time" ] || { echo n/a; return; }
  rm -f "$work/mem"
  TIMEV="$gnu_time -v -o $work/mem" bash -o pipefail -c "$cmd" > /dev/null 2>&1 || { echo "rc=$?"; return; }
  sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/mem"
}

# ratio A B: A / B with two decimals, or - when either is not a time.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'
}

# seconds TIME [UNIT]: a time with three decimals and UNIT behind it, or
# the failure text as it is.
seconds() { awk -v t="$1" -v u="${2:-}" 'BEGIN { if (t ~ /^[0-9.]+$/) printf "%.3f%s\n", t, u; else print t }'; }
mib_per_s() {
  awk -v t="$1" -v b="$2" 'BEGIN { if (t ~ /^[0-9.]+$/ && t > 0) printf "%.0f\n", b / 1048576 / t; else print "-" }'
}
kib_text() {
  awk -v k="$1" 'BEGIN { if (k ~ /^[0-9]+$/) printf "%.1fM\n", k / 1024; else print k }'
}

rows=()
failures=0

# run_case NAME LOG MODE [DOS_MAY_FAIL]: MODE is file (the log named on the
# command line) or pipe (the log on standard input from cat); with a fourth
# word, a failed kolvdos run is not counted as a failure.
run_case() {
  local name=$1 log=$2 mode=$3 dos_may_fail=${4:-} bytes input feed wc_cmd awk_cmd t_wc t_awk row prog t mem
  bytes=$(wc -c < "$log")
  if [ "$mode" = pipe ]; then
    feed="cat '$log' | "
    input='""'
    wc_cmd="cat '$log' | wc -l"
    awk_cmd="cat '$log' | awk -f '$awk_script'"
  else
    feed=
    input="'$log'"
    wc_cmd="wc -l < '$log'"
    awk_cmd="awk -f '$awk_script' '$log'"
  fi
  cat "$log" > /dev/null  # into the page cache before the first timed run
  echo "== $name: $(awk -v b="$bytes" 'BEGIN { printf "%.1f MiB", b / 1048576 }'), $mode"
  # kolvdos ends a log with more nodes than its table with exit status 1,
  # after a complete report: that run is timed like any other.
  local accept=
  [ -n "$dos_may_fail" ] && accept=' || [ $? -eq 1 ]'
  local -a commands=("$wc_cmd" "$awk_cmd" "${feed}timeout $run_timeout '$kolvos2' $input '$report'"
    "${feed}timeout $run_timeout '$kolvdos' $input '$report'$accept")
  local -a times
  mapfile -t times < <(time_commands "${commands[@]}")
  t_wc=${times[0]}
  t_awk=${times[1]}
  echo "   wc -l $(seconds "$t_wc" s), awk $(seconds "$t_awk" s)"
  row=$(printf '%-14s %9s %8s' "$name" "$(seconds "$t_wc")" "$(seconds "$t_awk")")
  local index=2
  for prog in "$kolvos2" "$kolvdos"; do
    t=${times[$index]}
    index=$((index + 1))
    local accepted=
    [ "$prog" = "$kolvdos" ] && accepted=$accept
    mem=$(peak_memory "${feed}timeout $run_timeout \$TIMEV '$prog' $input '$report'$accepted")
    echo "   $(basename "$prog") $(seconds "$t" s) ($(mib_per_s "$t" "$bytes") MiB/s)," \
      "x$(ratio "$t" "$t_wc") of wc -l, x$(ratio "$t" "$t_awk") of awk, peak $(kib_text "$mem")"
    row+=$(printf ' | %8s %6s %6s %6s %8s' "$(seconds "$t")" "$(mib_per_s "$t" "$bytes")" \
      "$(ratio "$t" "$t_wc")" "$(ratio "$t" "$t_awk")" "$(kib_text "$mem")")
    if [[ $t == rc=* || $mem == rc=* ]]; then
      failures=$((failures + 1))
    fi
  done
  rows+=("$row")
}

# memory_case NAME LOG: one run of each program, for its peak memory only.
memory_case() {
  local name=$1 log=$2 row prog mem
  echo "== $name: $(awk -v b="$(wc -c < "$log")" 'BEGIN { printf "%.1f MiB", b / 1048576 }'), memory only"
  row=$(printf '%-14s %9s %8s' "$name" - -)
  for prog in "$kolvos2" "$kolvdos"; do
    mem=$(peak_memory "timeout $run_timeout \$TIMEV '$prog' '$log' '$report'")
    [[ $mem != rc=* ]] || failures=$((failures + 1))
    echo "   $(basename "$prog") peak $(kib_text "$mem")"
    row+=$(printf ' | %8s %6s %6s %6s %8s' - - - - "$(kib_text "$mem")")
  done
  rows+=("$row")
}

lf=lf-$size-n300.log
crlf=crlf-$size-n300.log
wide=lf-$size-n3000.log
make_log "$lf" --seed 1 --bytes "$size" --nodes 300
make_log "$crlf" --seed 1 --bytes "$size" --nodes 300 --crlf
make_log "$wide" --seed 2 --bytes "$size" --nodes 3000
if [ "$big" = 1 ]; then
  make_log lf-1G-n300.log --seed 3 --bytes 1G --nodes 300
fi

run_case "lf n300" "$dir/$lf" file
run_case "crlf n300" "$dir/$crlf" file
run_case "lf n3000" "$dir/$wide" file dos-may-fail
run_case "pipe n300" "$dir/$lf" pipe
if [ "$big" = 1 ]; then
  memory_case "1G n300" "$dir/lf-1G-n300.log"
fi

echo
echo "median wall time in seconds of $runs round(s); x wc, x awk: program time / reference time; peak: max RSS"
echo "rc=N: the program ended with exit status N (124: timed out; kolvdos's node table holds 2048 nodes)"
printf '%-14s %9s %8s | %-38s | %-38s\n' "" "" "" "kolvos2" "kolvdos"
printf '%-14s %9s %8s' case "wc -l" awk
for prog in kolvos2 kolvdos; do
  printf ' | %8s %6s %6s %6s %8s' time MiB/s "x wc" "x awk" peak
done
echo
for row in "${rows[@]}"; do
  echo "$row"
done
if [ "$failures" -gt 0 ]; then
  echo "$failures program run(s) failed"
  exit 1
fi
