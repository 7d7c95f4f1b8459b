#!/usr/bin/env bash
# run_bench.sh: how fast kolvos2 and kolvdos turn large binkd logs into a
# report on 1, 2 and 4 processors, each run pinned with taskset, held
# against `wc -l` (the floor: read every byte, find line ends), against
# bench/node_figures.awk (the same per-node work, scripted; on one
# processor) and, for a compressed log, against the command that
# decompresses it; and how much memory they take at the peak.
#
#   bench/run_bench.sh [--size 300M] [--runs 5] [--build DIR] [--dir DIR]
#                      [--cores LIST] [--big] [--tiny] [--timeout SECONDS]
#                      [--baseline DIR] [--compressed-only] [--plain-only]
#                      [--no-awk] [--bzip2] [--day-size 1500M] [--day-only]
#                      [--log FILE] [--no-xz]
#
#   --size SIZE   size of the generated logs (default 300M; K/M/G suffixes)
#   --runs N      timed rounds, each command once per round; the median is
#                 reported (default 5)
#   --build DIR   where kolvos2, kolvdos and tools/binkd_loggen are (default ./build)
#   --dir DIR     where the logs are generated, once (default $KOLV_BENCH_DIR
#                 or /tmp/kolv-bench); a log is made again only when its
#                 arguments or the generator change
#   --cores LIST  the processors to pin to, as taskset takes them ("10-13",
#                 "0,2,4,6"); the cases run on the first 1, 2 and 4 of them
#                 (as many as the list holds). Default: the last four this
#                 shell may use
#   --big         add the 1 GB log, for peak memory only (skipped by default)
#   --tiny        a 1 MB log and one run: checks that the benchmark works
#   --timeout S   longest one run may take (default 900)
#   --baseline DIR  a second build whose kolvos2 runs beside this one's in
#                 the same rounds (the current main, say)
#   --compressed-only, --plain-only  the compressed cases alone, or the plain ones
#   --no-awk      leave the awk script out (it takes ten times the programs' time)
#   --bzip2       add the bzip2 case (bzip2 -dc alone takes minutes on a large log)
#   --day-size SIZE  size of the day cases' log of three years (default
#                 1500M; --tiny: 3M); the year's and the week's in proportion
#   --day-only    the day cases alone
#   --no-xz       leave the xz case out (xz -dc alone takes tens of seconds on a large log)
#   --log FILE    the whole-log cases on this log alone, by name and through
#                 a pipe (one whose lines are spread as on a real node, say)
#
# Plain cases: a log of SIZE with 300 nodes and LF line ends; the same log
# with CR LF; a log of SIZE with 3000 nodes; the first log read from a pipe
# on standard input; the first log with -LASTDAY, run (under libfaketime,
# where it is installed) just after midnight of the day after its last line,
# so that its last day is reported; with --big, a 1 GB log.
# Compressed cases: the first log compressed with gzip -6, xz -6 -T0 and
# zstd -3 (and bzip2 -9 with --bzip2), each read by name in the same rounds
# as the command that would decompress it (gzip: igzip -dc, or gzip -dc
# where ISA-L's igzip is missing; xz -dc -T2; zstd -dc; bzip2 -dc; all to
# /dev/null) and as kolvos2 on the plain log; the gzip log also through
# `cat |`. Their table gives wall and CPU ratios against the decompressor
# and against kolvos2 on the plain log on as many processors.
# Day cases: logs never rotated, of three years (--day-size), one year and
# one week (the same bytes a day), each run with -LASTDAY under libfaketime
# just after midnight of the day after its last line, so that their last day
# is yesterday: kolvos2 by name (read from the end), the three years'
# through a pipe (`cat LOG | kolvos2 -LASTDAY "" REPORT`, every byte read)
# and kolvdos by name, in the same rounds, on one processor; and the bytes
# each run by name reads, the sum of what its read and pread64 calls return
# (strace -f). Their table gives the ratios to the pipe, which a run from
# the end should keep below 1/30.
# The programs run as `PROGRAM LOG REPORT` with their progress lines sent
# to /dev/null. Each run is timed twice: its wall time, and its CPU time
# (user + system, all threads, of the command itself: in the pipe case
# `cat`'s own copy is not counted, and cat is not pinned). Ratios are the
# program's median over the reference's median from the same rounds: below
# 1 the program is faster. Each case also says how busy the machine was
# besides the benchmark: the CPU time of the whole machine (/proc/stat) less
# the benchmark's own, over the rounds' wall time, in processors; where
# that is below a quarter of a processor the machine counts as free. Peak
# memory is the "Maximum resident set size" of one separate run under
# /usr/bin/time -v on each set of processors. The exit status is 1 when a
# program failed a run (kolvdos's exit status 1 on the 3000-node log, which
# holds more nodes than its table, is its normal end there); otherwise 0.
set -euo pipefail

size=300M
runs=5
build=./build
dir=${KOLV_BENCH_DIR:-/tmp/kolv-bench}
big=0
run_timeout=900
baseline=
compressed=1
plain=1
awk_runs=1
bzip2_case=0
xz_case=1
cores_list=
day_size=1500M
day_only=0
given_log=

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
    --cores) cores_list=$2; shift 2 ;;
    --big) big=1; shift ;;
    --tiny) size=1M; runs=1; day_size=3M; shift ;;
    --timeout) run_timeout=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --compressed-only) plain=0; shift ;;
    --plain-only) compressed=0; shift ;;
    --no-awk) awk_runs=0; shift ;;
    --bzip2) bzip2_case=1; shift ;;
    --no-xz) xz_case=0; shift ;;
    --day-size) day_size=$2; shift 2 ;;
    --day-only) day_only=1; plain=0; compressed=0; shift ;;
    --log) given_log=$2; plain=0; compressed=0; shift 2 ;;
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
if [ -n "$baseline" ]; then
  baseline=$(cd "$baseline" && pwd)
  [ -x "$baseline/kolvos2" ] || { echo "run_bench.sh: no $baseline/kolvos2" >&2; exit 1; }
fi
command -v taskset > /dev/null || { echo "run_bench.sh: taskset (util-linux) is needed to pin the runs" >&2; exit 1; }

# expand_cpus LIST: the processor numbers of a taskset list, one a line.
expand_cpus() {
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then
      seq "${part%-*}" "${part#*-}"
    else
      echo "$part"
    fi
  done
}
if [ -z "$cores_list" ]; then
  cores_list=$(taskset -pc $$ | sed 's/.*: *//')
  mapfile -t allowed < <(expand_cpus "$cores_list")
  cores_list=$(printf '%s\n' "${allowed[@]}" | tail -n 4 | paste -sd, -)
fi
mapfile -t cpus < <(expand_cpus "$cores_list")
# The sets of 1, 2 and 4 processors the cases run on.
core_sets=()
for count in 1 2 4; do
  [ "$count" -le "${#cpus[@]}" ] || break
  core_sets+=("$(printf '%s\n' "${cpus[@]:0:$count}" | paste -sd, -)")
done
if [ "${#cpus[@]}" -lt 4 ]; then
  echo "note: ${#cpus[@]} processor(s) to pin to ($cores_list): no case runs on 4"
fi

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

processor=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2> /dev/null | head -n 1)
echo "machine: ${processor:-unknown processor}, $(nproc --all 2> /dev/null || echo '?') processors online;" \
  "runs pinned to $cores_list"
echo "logs in $dir; $runs round(s), each command once per round; timing by date +%s.%N"
[ "$awk_runs" = 1 ] && echo "awk: $(readlink -f "$(command -v awk)")"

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

# busy_ticks: the CPU time the whole machine has spent so far, in clock ticks.
busy_ticks() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9; exit }' /proc/stat; }
clock_ticks=$(getconf CLK_TCK 2> /dev/null || echo 100)

# time_commands FEED;RUN...: each argument is a feed (empty, or `cat LOG | `)
# and a command, joined by a tab; runs each once per round, $runs rounds, so
# that a slow spell of the machine falls on all of them alike. Prints, one
# line per command, the median wall time and the median CPU time of the
# command (not its feed) in seconds, or rc=N with the exit status of its
# first failed run (124: timed out); and last the load beside the benchmark,
# in processors. $feeds: the CPU time the feeds of all rounds take.
time_commands() {
  local count=$# round i arg feed cmd t0 t1 ticks0 ticks1 own=0 wall=0
  for ((i = 0; i < count; i++)); do
    : > "$work/times.$i"
    : > "$work/cpu.$i"
    rm -f "$work/failed.$i"
  done
  ticks0=$(busy_ticks)
  for ((round = 0; round < runs; round++)); do
    i=0
    for arg in "$@"; do
      feed=${arg%%$'\t'*}
      cmd=${arg#*$'\t'}
      if [ ! -f "$work/failed.$i" ]; then
        t0=$(date +%s.%N)
        if bash -o pipefail -c "TIMEFORMAT='%3U %3S'; $feed{ time { $cmd; } > /dev/null 2>&1; } 2> '$work/cpu'" \
          > /dev/null 2>&1; then
          t1=$(date +%s.%N)
          echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >> "$work/times.$i"
          awk '{ printf "%.3f\n", $1 + $2 }' "$work/cpu" >> "$work/cpu.$i"
        else
          echo "rc=$?" > "$work/failed.$i"
        fi
      fi
      i=$((i + 1))
    done
  done
  ticks1=$(busy_ticks)
  for ((i = 0; i < count; i++)); do
    if [ -f "$work/failed.$i" ]; then
      cat "$work/failed.$i"
    else
      echo "$(median < "$work/times.$i") $(median < "$work/cpu.$i")"
    fi
  done
  # The feeds' copies are the benchmark's own work too: they count as such
  # (a `cat` of a cached log costs about what `wc -l` does).
  own=$(cat "$work"/cpu.* | awk '{ s += $1 } END { print s + 0 }')
  wall=$(cat "$work"/times.* | awk '{ s += $1 } END { print s + 0 }')
  awk -v t="$((ticks1 - ticks0))" -v hz="$clock_ticks" -v own="$own" -v wall="$wall" -v feeds="$feeds" 'BEGIN {
    if (wall <= 0) { print "-"; exit }
    other = (t / hz - own - feeds) / wall
    printf "%.2f\n", other < 0 ? 0 : other }'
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

# ratio3 A B: A / B with three decimals, or - when either is not a time.
ratio3() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b + 0 == 0) print "-"; else printf "%.3f\n", a / b }'
}

# seconds TIME [UNIT]: a time with three decimals and UNIT behind it, or
# the failure text as it is.
seconds() { awk -v t="$1" -v u="${2:-}" 'BEGIN { if (t ~ /^[0-9.]+$/) printf "%.3f%s\n", t, u; else print t }'; }
kib_text() {
  awk -v k="$1" 'BEGIN { if (k ~ /^[0-9]+$/) printf "%.1fM\n", k / 1024; else print k }'
}
mib_text() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }

# load_word LOAD: whether the machine was free beside the benchmark.
load_word() { awk -v l="$1" 'BEGIN { if (l !~ /^[0-9.]+$/) print "?"; else if (l < 0.25) print "free"; else printf "%.1f\n", l }'; }

# count_of SET: how many processors a set names.
count_of() { echo "$1" | tr ',' '\n' | wc -l; }

rows=()
compressed_rows=()
day_rows=()
failures=0

# The environment that runs a program just after midnight of the day after
# the log's last line (libfaketime), or none where libfaketime is missing.
day_after_clock() {
  local log=$1 library stamp
  # The host's own libfaketime: a cross build's may lie beside it.
  library=
  for candidate in /usr/lib/*/faketime/libfaketime.so.1; do
    [ -f "$candidate" ] || continue
    if [ -z "$(LD_PRELOAD=$candidate /bin/true 2>&1)" ]; then
      library=$candidate
      break
    fi
  done
  stamp=$(tail -c 4096 "$log" | grep -aoE '^.{2}[ 0-9][0-9] [A-Z][a-z]{2} ' | tail -n 1 | cut -c3-)
  if [ -z "$library" ] || [ -z "$stamp" ]; then
    echo "   (libfaketime missing: -LASTDAY runs at today's date, which the log may not hold)" >&2
    return
  fi
  echo "env LD_PRELOAD=$library FAKETIME='$(date -d "$stamp 2027 + 1 day" '+%Y-%m-%d 00:05:00')' "
}

# run_case NAME LOG MODE [DOS_MAY_FAIL]: MODE is file (the log named on the
# command line), pipe (the log on standard input from cat) or lastday (named,
# with -LASTDAY, on the day after its last line); with a fourth word, a
# failed kolvdos run is not counted as a failure. The case runs on each set
# of processors, all in the same rounds.
run_case() {
  local name=$1 log=$2 mode=$3 dos_may_fail=${4:-} bytes input feed feeds=0 wc_cmd awk_cmd clock=
  bytes=$(wc -c < "$log")
  if [ "$mode" = pipe ]; then
    feed="cat '$log' | "
    input='""'
    wc_cmd="wc -l"
    awk_cmd="awk -f '$awk_script'"
  else
    feed=
    input="'$log'"
    wc_cmd="wc -l < '$log'"
    awk_cmd="awk -f '$awk_script' '$log'"
    if [ "$mode" = lastday ]; then
      input="-LASTDAY '$log'"
      clock=$(day_after_clock "$log")
    fi
  fi
  cat "$log" > /dev/null  # into the page cache before the first timed run
  echo "== $name: $(mib_text "$bytes"), $mode"
  # kolvdos ends a log with more nodes than its table with exit status 1,
  # after a complete report: that run is timed like any other.
  local accept=
  [ -n "$dos_may_fail" ] && accept=' || [ $? -eq 1 ]'
  local -a commands=() labels=()
  local set pin
  for set in "${core_sets[@]}"; do
    pin="taskset -c $set"
    commands+=("$feed"$'\t'"$pin $wc_cmd")
    labels+=("$set wc")
    if [ "$awk_runs" = 1 ] && [ "$set" = "${core_sets[0]}" ]; then
      commands+=("$feed"$'\t'"$pin $awk_cmd")
      labels+=("$set awk")
    fi
    commands+=("$feed"$'\t'"${clock}timeout $run_timeout $pin '$kolvos2' $input '$report'")
    labels+=("$set kolvos2")
    commands+=("$feed"$'\t'"${clock}timeout $run_timeout $pin '$kolvdos' $input '$report'$accept")
    labels+=("$set kolvdos")
    if [ -n "$baseline" ]; then
      commands+=("$feed"$'\t'"${clock}timeout $run_timeout $pin '$baseline/kolvos2' $input '$report'")
      labels+=("$set baseline")
    fi
  done
  if [ "$mode" = pipe ]; then
    # What the feeds of all rounds cost, counted as the benchmark's own.
    feeds=$(bash -c "TIMEFORMAT='%3U %3S'; { time cat '$log' > /dev/null; } 2>&1" |
      awk -v n="$((${#commands[@]} * runs))" '{ print n * ($1 + $2) }')
  fi
  local -a times
  mapfile -t times < <(time_commands "${commands[@]}")
  local other=${times[${#commands[@]}]} i=0 t c t_wc c_wc t_awk c_awk row prog mem label
  echo "   load beside the benchmark: $other processors"
  for set in "${core_sets[@]}"; do
    read -r t_wc c_wc <<< "${times[$i]}"
    i=$((i + 1))
    t_awk=-
    c_awk=-
    if [[ ${labels[$i]:-} == "$set awk" ]]; then
      read -r t_awk c_awk <<< "${times[$i]}"
      i=$((i + 1))
    fi
    echo "   on $set: wc -l $(seconds "$t_wc" s) cpu $(seconds "$c_wc" s)" \
      "$([ "$t_awk" != - ] && echo ", awk $(seconds "$t_awk" s) cpu $(seconds "$c_awk" s)")"
    row=$(printf '%-10s %5s %5s | %6s %6s | %6s %6s' "$name" "$(count_of "$set")" "$(load_word "$other")" \
      "$(seconds "$t_wc")" "$(seconds "$c_wc")" "$(seconds "$t_awk")" "$(seconds "$c_awk")")
    for prog in "$kolvos2" "$kolvdos" ${baseline:+"$baseline/kolvos2"}; do
      read -r t c <<< "${times[$i]}"
      label=${labels[$i]#* }
      i=$((i + 1))
      local accepted=
      [ "$prog" = "$kolvdos" ] && accepted=$accept
      mem=n/a
      if [ "$label" != baseline ]; then
        mem=$(peak_memory "${feed}${clock}timeout $run_timeout taskset -c $set \$TIMEV '$prog' $input '$report'$accepted")
      fi
      echo "   on $set: $label $(seconds "$t" s) cpu $(seconds "$c" s): wall x$(ratio "$t" "$t_wc")" \
        "cpu x$(ratio "$c" "$c_wc") of wc -l, peak $(kib_text "$mem")"
      row+=$(printf ' | %6s %6s %5s %5s %6s' "$(seconds "$t")" "$(seconds "$c")" "$(ratio "$t" "$t_wc")" \
        "$(ratio "$c" "$c_wc")" "$(kib_text "$mem")")
      if [[ $t == rc=* || $mem == rc=* ]]; then
        failures=$((failures + 1))
      fi
    done
    rows+=("$row")
  done
}

# memory_case NAME LOG: one run of each program on each set of processors,
# for its peak memory only.
memory_case() {
  local name=$1 log=$2 row prog mem set
  echo "== $name: $(mib_text "$(wc -c < "$log")"), memory only"
  for set in "${core_sets[@]}"; do
    row=$(printf '%-10s %5s %5s | %6s %6s | %6s %6s' "$name" "$(count_of "$set")" - - - - -)
    for prog in "$kolvos2" "$kolvdos"; do
      mem=$(peak_memory "timeout $run_timeout taskset -c $set \$TIMEV '$prog' '$log' '$report'")
      [[ $mem != rc=* ]] || failures=$((failures + 1))
      echo "   on $set: $(basename "$prog") peak $(kib_text "$mem")"
      row+=$(printf ' | %6s %6s %5s %5s %6s' - - - - "$(kib_text "$mem")")
    done
    rows+=("$row")
  done
}

# bytes_read CLOCK PROGRAM ARGS: what the read and pread64 calls of one run
# of the program return, added up (the loader's and the clock's reads
# included); rc=N when the run fails.
bytes_read() {
  command -v strace > /dev/null || { echo n/a; return; }
  local clock=$1
  shift
  bash -c "${clock}strace -f -qq -e trace=read,pread64 -o '$work/strace' $*" > /dev/null 2>&1 || { echo "rc=$?"; return; }
  grep -oE '= [0-9]+$' "$work/strace" | awk '{ s += $2 } END { print s + 0 }'
}

# size_bytes SIZE: a size with an optional K/M/G suffix in bytes.
size_bytes() {
  awk -v s="$1" 'BEGIN { n = s + 0; u = toupper(substr(s, length(s)));
    if (u == "K") n *= 1024; else if (u == "M") n *= 1048576; else if (u == "G") n *= 1073741824; printf "%.0f\n", n }'
}

# day_cases: -LASTDAY on logs never rotated, of three years, a year and a
# week, read from the end, against the three years' log through a pipe, on
# the first processor of the sets.
day_cases() {
  local total year week
  total=$(size_bytes "$day_size")
  year=$((total / 3))
  week=$((total * 7 / 1095))
  make_log "day-3y-$day_size.log" --seed 4 --bytes "$total" --nodes 300 --days 1095
  make_log "day-1y-$day_size.log" --seed 5 --bytes "$year" --nodes 300 --days 365
  make_log "day-1w-$day_size.log" --seed 6 --bytes "$week" --nodes 300 --days 7
  local three=$dir/day-3y-$day_size.log one=$dir/day-1y-$day_size.log seven=$dir/day-1w-$day_size.log
  local c3 c1 c7 pin="taskset -c ${core_sets[0]}"
  c3=$(day_after_clock "$three")
  c1=$(day_after_clock "$one")
  c7=$(day_after_clock "$seven")
  cat "$three" "$one" "$seven" > /dev/null
  local feeds
  feeds=$(bash -c "TIMEFORMAT='%3U %3S'; { time cat '$three' > /dev/null; } 2>&1" | awk -v n="$runs" '{ print n * ($1 + $2) }')
  echo "== day: $(wc -c < "$three") bytes (three years), $(wc -c < "$one") (a year), $(wc -c < "$seven") (a week)"
  local -a labels=("3 years, kolvos2 by name" "3 years, cat | kolvos2" "3 years, kolvdos by name"
    "a year, kolvos2 by name" "a week, kolvos2 by name")
  local -a logs=("$three" "$three" "$three" "$one" "$seven")
  local -a clocks=("$c3" "$c3" "$c3" "$c1" "$c7")
  local -a programs=("$kolvos2" "$kolvos2" "$kolvdos" "$kolvos2" "$kolvos2")
  local -a commands=($'\t'"${c3}timeout $run_timeout $pin '$kolvos2' -LASTDAY '$three' '$report'"
    "cat '$three' | "$'\t'"${c3}timeout $run_timeout $pin '$kolvos2' -LASTDAY \"\" '$report'"
    $'\t'"${c3}timeout $run_timeout $pin '$kolvdos' -LASTDAY '$three' '$report'"
    $'\t'"${c1}timeout $run_timeout $pin '$kolvos2' -LASTDAY '$one' '$report'"
    $'\t'"${c7}timeout $run_timeout $pin '$kolvos2' -LASTDAY '$seven' '$report'")
  local -a times
  mapfile -t times < <(time_commands "${commands[@]}")
  local other=${times[${#commands[@]}]} t_pipe c_pipe i t c read_bytes
  read -r t_pipe c_pipe <<< "${times[1]}"
  echo "   load beside the benchmark: $other processors"
  for ((i = 0; i < ${#commands[@]}; i++)); do
    read -r t c <<< "${times[$i]}"
    [[ $t == rc=* ]] && failures=$((failures + 1))
    read_bytes=-
    [ "$i" != 1 ] && read_bytes=$(bytes_read "${clocks[$i]}" "'${programs[$i]}' -LASTDAY '${logs[$i]}' '$report'")
    echo "   $(printf '%-26s' "${labels[$i]}") wall $(seconds "$t" s) cpu $(seconds "$c" s): wall x$(ratio3 "$t" "$t_pipe")" \
      "cpu x$(ratio3 "$c" "$c_pipe") of the pipe's; read $read_bytes bytes of $(wc -c < "${logs[$i]}")"
    day_rows+=("$(printf '%-26s %5s %11s %8s %8s %7s %7s %11s' "${labels[$i]}" "$(load_word "$other")" \
      "$(wc -c < "${logs[$i]}")" "$(seconds "$t")" "$(seconds "$c")" "$(ratio3 "$t" "$t_pipe")" "$(ratio3 "$c" "$c_pipe")" \
      "$read_bytes")")
  done
}

lf=lf-$size-n300.log
crlf=crlf-$size-n300.log
wide=lf-$size-n3000.log
[ "$day_only" = 1 ] || [ -n "$given_log" ] || make_log "$lf" --seed 1 --bytes "$size" --nodes 300
if [ "$plain" = 1 ]; then
  make_log "$crlf" --seed 1 --bytes "$size" --nodes 300 --crlf
  make_log "$wide" --seed 2 --bytes "$size" --nodes 3000
  if [ "$big" = 1 ]; then
    make_log lf-1G-n300.log --seed 3 --bytes 1G --nodes 300
  fi
fi

# compress_log FORMAT COMMAND...: $dir/$lf.FORMAT, made by COMMAND from the
# first log unless it is there already for this log.
compress_log() {
  local suffix=$1
  shift
  local out=$dir/$lf.$suffix stamp
  stamp="$* $(cat "$dir/$lf.args")"
  if [ -f "$out" ] && [ -f "$out.args" ] && [ "$(cat "$out.args")" = "$stamp" ]; then
    return
  fi
  echo "compressing $lf with $*..."
  rm -f "$out.args"
  "$@" < "$dir/$lf" > "$out"
  echo "$stamp" > "$out.args"
}

# compressed_case NAME SUFFIX DECOMPRESSOR: the compressed log read by name
# (for gzip also through a pipe) in the same rounds as the decompressor
# (`CMD LOG > /dev/null`) and as kolvos2 on the plain log, on each set of
# processors.
compressed_case() {
  local name=$1 suffix=$2 decompressor=$3
  local log=$dir/$lf.$suffix plain_log=$dir/$lf set pin
  command -v "${decompressor%% *}" > /dev/null || { echo "== $name: skipped, ${decompressor%% *} is missing"; return; }
  cat "$log" "$plain_log" > /dev/null
  echo "== $name: $(mib_text "$(wc -c < "$log")") compressed"
  local -a commands=() labels=()
  for set in "${core_sets[@]}"; do
    pin="taskset -c $set"
    commands+=($'\t'"$pin $decompressor '$log'")
    labels+=("$set|$decompressor")
    commands+=($'\t'"timeout $run_timeout $pin '$kolvos2' '$plain_log' '$report'")
    labels+=("$set|kolvos2 plain")
    commands+=($'\t'"timeout $run_timeout $pin '$kolvos2' '$log' '$report'")
    labels+=("$set|kolvos2 by name")
    if [ -n "$baseline" ]; then
      commands+=($'\t'"timeout $run_timeout $pin '$baseline/kolvos2' '$log' '$report'")
      labels+=("$set|baseline by name")
    fi
    if [ "$suffix" = gz ]; then
      commands+=("cat '$log' | "$'\t'"timeout $run_timeout $pin '$kolvos2' \"\" '$report'")
      labels+=("$set|cat | kolvos2")
    fi
  done
  local feeds=0
  if [ "$suffix" = gz ]; then
    feeds=$(bash -c "TIMEFORMAT='%3U %3S'; { time cat '$log' > /dev/null; } 2>&1" |
      awk -v n="$((runs * ${#core_sets[@]}))" '{ print n * ($1 + $2) }')
  fi
  local -a times
  mapfile -t times < <(time_commands "${commands[@]}")
  local count=${#commands[@]} other=${times[${#commands[@]}]} i t c t_ref c_ref t_plain c_plain label mem
  echo "   load beside the benchmark: $other processors"
  for ((i = 0; i < count; i++)); do
    set=${labels[$i]%%|*}
    label=${labels[$i]#*|}
    read -r t c <<< "${times[$i]}"
    if [ "$label" = "$decompressor" ]; then
      t_ref=$t
      c_ref=$c
      read -r t_plain c_plain <<< "${times[$((i + 1))]}"
    fi
    echo "   on $set: $(printf '%-18s' "$label") wall $(seconds "$t" s) cpu $(seconds "$c" s):" \
      "wall x$(ratio "$t" "$t_ref") cpu x$(ratio "$c" "$c_ref") of $decompressor," \
      "wall x$(ratio "$t" "$t_plain") cpu x$(ratio "$c" "$c_plain") of the plain log"
    [[ $t == rc=* ]] && failures=$((failures + 1))
    mem=
    if [ "$label" = "kolvos2 by name" ]; then
      mem=$(peak_memory "timeout $run_timeout taskset -c $set \$TIMEV '$kolvos2' '$log' '$report'")
      [[ $mem == rc=* ]] && failures=$((failures + 1))
      mem=$(kib_text "$mem")
    fi
    compressed_rows+=("$(printf '%-6s %5s %5s %-18s %7s %7s %6s %6s %6s %6s %6s' "$name" "$(count_of "$set")" \
      "$(load_word "$other")" "$label" "$(seconds "$t")" "$(seconds "$c")" "$(ratio "$t" "$t_ref")" \
      "$(ratio "$c" "$c_ref")" "$(ratio "$t" "$t_plain")" "$(ratio "$c" "$c_plain")" "$mem")")
  done
}

if [ -n "$given_log" ]; then
  run_case "given" "$given_log" file dos-may-fail
  run_case "given pipe" "$given_log" pipe dos-may-fail
fi
if [ "$plain" = 1 ]; then
  run_case "lf n300" "$dir/$lf" file
  run_case "crlf n300" "$dir/$crlf" file
  run_case "lf n3000" "$dir/$wide" file dos-may-fail
  run_case "pipe n300" "$dir/$lf" pipe
  run_case "day n300" "$dir/$lf" lastday
  if [ "$big" = 1 ]; then
    memory_case "1G n300" "$dir/lf-1G-n300.log"
  fi
fi

if [ "$compressed" = 1 ]; then
  command -v gzip > /dev/null && compress_log gz gzip -6 -c
  [ "$xz_case" = 1 ] && command -v xz > /dev/null && compress_log xz xz -6 -T0 -c
  command -v zstd > /dev/null && compress_log zst zstd -3 -q -c
  [ "$bzip2_case" = 1 ] && command -v bzip2 > /dev/null && compress_log bz2 bzip2 -9 -c
  if command -v igzip > /dev/null; then
    compressed_case gzip gz "igzip -dc"
  else
    compressed_case gzip gz "gzip -dc"
  fi
  [ "$xz_case" = 1 ] && compressed_case xz xz "xz -dc -T2"
  compressed_case zstd zst "zstd -dc"
  [ "$bzip2_case" = 1 ] && compressed_case bzip2 bz2 "bzip2 -dc"
fi

if [ "$plain" = 1 ] || [ "$day_only" = 1 ]; then
  day_cases
fi

echo
echo "machine: ${processor:-unknown processor}; the sets of processors: ${core_sets[*]}"
if [ "$plain" = 1 ] || [ -n "$given_log" ]; then
  echo "plain logs (${given_log:-of $size}): medians of $runs round(s) in seconds; wall, and cpu = user + system of all threads of"
  echo "the command (not of the cat that feeds a pipe); w/wc c/wc = wall, cpu over wc -l's on as many processors;"
  echo "peak: max RSS; load: processors busy beside the benchmark (free: under a quarter)"
  echo "rc=N: the program ended with exit status N (124: timed out; kolvdos's node table holds 2048 nodes)"
  head=$(printf '%-10s %5s %5s | %13s | %13s' "" "" "" "wc -l" "awk")
  for prog in kolvos2 kolvdos ${baseline:+baseline}; do head+=$(printf ' | %-32s' "$prog"); done
  echo "$head"
  head=$(printf '%-10s %5s %5s | %6s %6s | %6s %6s' case procs load wall cpu wall cpu)
  for prog in kolvos2 kolvdos ${baseline:+baseline}; do head+=$(printf ' | %6s %6s %5s %5s %6s' wall cpu "w/wc" "c/wc" peak); done
  echo "$head"
  for row in "${rows[@]}"; do
    echo "$row"
  done
fi
if [ "$compressed" = 1 ]; then
  echo
  echo "compressed logs (first log of $size), medians in seconds; w/d c/d: wall and cpu over the decompressor's"
  echo "on as many processors; w/p c/p: over kolvos2's on the plain log; peak: max RSS of kolvos2 by name"
  printf '%-6s %5s %5s %-18s %7s %7s %6s %6s %6s %6s %6s\n' format procs load command wall cpu "w/d" "c/d" "w/p" "c/p" peak
  for row in "${compressed_rows[@]}"; do
    echo "$row"
  done
fi
if [ ${#day_rows[@]} -gt 0 ]; then
  echo
  echo "-LASTDAY on ${core_sets[0]}, yesterday the log's last day, medians in seconds; w/p c/p: wall and cpu over the"
  echo "three years' through a pipe (a run from the end should keep both below 1/30 = 0.033); read: bytes its read and"
  echo "pread64 calls returned"
  printf '%-26s %5s %11s %8s %8s %7s %7s %11s\n' case load "log bytes" wall cpu "w/p" "c/p" read
  for row in "${day_rows[@]}"; do
    echo "$row"
  done
fi
if [ "$failures" -gt 0 ]; then
  echo "$failures program run(s) failed"
  exit 1
fi
