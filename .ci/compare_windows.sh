#!/usr/bin/env bash
# Both programs of the Windows build, run under Wine, against the Linux
# x86-64 build: standard output, standard error, exit code and report, byte
# for byte, on the example log, the real logs in ../shared/logs, and generated
# logs, each with LF and with CR LF line ends, and gzip-compressed copies of
# two of them, named and through a pipe. The programs' own messages on
# standard error (the lines that begin with the program's name) end as each
# system ends lines, LF on Linux and CR LF on Windows: the Linux lines get
# their CR before they are compared; every other byte is compared as it is.
# Usage: compare_windows.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
linux=$(realpath "$1")
windows=$(realpath "$2")
wine=${KOLV_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all WINEPREFIX="$windows/wineprefix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/logs"

cp examples/*.log "$work/logs/"
if [ -d ../shared/logs ] && ls ../shared/logs/* >/dev/null 2>&1; then
  for log in ../shared/logs/*; do cp "$log" "$work/logs/shared-$(basename "$log")"; done
elif [ "${CI:-}" = true ]; then
  echo "compare_windows: ../shared/logs is missing" >&2
  exit 1
else
  echo "compare_windows: ../shared/logs is missing, compared without it"
fi
# With LF as written; the table of 3000 nodes overflows kolvdos's 2048 slots.
"$linux/tools/binkd_loggen" --seed 1 --bytes 1M --nodes 300 --out "$work/logs/gen-1.log"
"$linux/tools/binkd_loggen" --seed 7 --bytes 3000000 --nodes 40 --out "$work/logs/gen-7.log"
"$linux/tools/binkd_loggen" --seed 3 --bytes 600K --nodes 3000 --out "$work/logs/gen-3000.log"
for log in "$work"/logs/*.log; do
  base=${log%.log}
  case $base in *-crlf) continue ;; esac
  tr -d '\r' <"$log" | sed 's/$/\r/' >"$base-crlf.log"
done
# Rotated logs as logrotate leaves them: one gzip stream, and two streams one
# after the other.
gzip -c "$work/logs/gen-7.log" >"$work/logs/gen-7.log.gz"
{ head -c 300000 "$work/logs/gen-1-crlf.log" | gzip -c; tail -c +300001 "$work/logs/gen-1-crlf.log" | gzip -c; } \
  >"$work/logs/gen-1-crlf-two-streams.log.gz"

# A run under Wine that has not ended after this many seconds is killed, and
# fails the comparison with a line that says so.
wine_timeout=${KOLV_WINE_TIMEOUT:-120}
killed=0

# run SYSTEM PROGRAM LOG MODE: outputs in $work/out/SYSTEM.*
run() {
  local system=$1 program=$2 log=$3 mode=$4 out="$work/out/$1"
  local command=("$linux/$program")
  [ "$system" = windows ] && command=(timeout -k 10 "$wine_timeout" "$wine" "$windows/$program.exe")
  rm -f "$out".*
  set +e
  (
    cd "$work/logs"
    if [ "$mode" = named ]; then
      "${command[@]}" "$(basename "$log")" "$out.report" >"$out.stdout" 2>"$out.stderr"
    else
      cat "$log" | "${command[@]}" "" "$out.report" >"$out.stdout" 2>"$out.stderr"
    fi
    echo $? >"$out.exit"
  )
  set -e
  case $system:$(cat "$out.exit") in
    windows:124 | windows:137)
      echo "compare_windows: $program $(basename "$log") $mode: no end after $wine_timeout s under Wine, killed"
      killed=$((killed + 1))
      ;;
  esac
}

mkdir -p "$work/out"
failures=0
runs=0
for log in "$work"/logs/*.log "$work"/logs/*.gz; do
  for program in kolvdos kolvos2; do
    for mode in named piped; do
      run linux "$program" "$log" "$mode"
      run windows "$program" "$log" "$mode"
      runs=$((runs + 1))
      sed "/^$program: /s/\$/\r/" "$work/out/linux.stderr" >"$work/out/linux.stderr-windows"
      for part in exit stdout stderr-windows report; do
        windows_part=${part%-windows}
        if ! cmp -s "$work/out/linux.$part" "$work/out/windows.$windows_part"; then
          echo "DIFFERS: $program $(basename "$log") $mode: $windows_part"
          failures=$((failures + 1))
        fi
      done
    done
  done
done
echo "compare_windows: $runs runs compared, $failures differences, $killed Windows runs killed after $wine_timeout s"
[ "$failures" -eq 0 ] && [ "$killed" -eq 0 ]
