#!/usr/bin/env bash
# Runs both programs of a cross build under its emulator and the same programs
# of a native x86-64 build on the same logs, and checks that standard output,
# standard error, exit code and report are the same byte for byte.
#
#   compare_reports.sh NATIVE_BUILD TARGET_BUILD EMULATOR [ARGUMENT...]
#
# The logs: examples/, the shared sample logs in ../shared/logs (required
# when CI=true), the small logs of tests/cross/logs, and logs made by the
# native build's binkd_loggen. Each log is read once by name and once from
# standard input.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 NATIVE_BUILD TARGET_BUILD EMULATOR [ARGUMENT...]" >&2
  exit 2
fi
native=$(realpath "$1")
target=$(realpath "$2")
shift 2
emulator=("$@")
source_dir=$(realpath "$(dirname "$0")/../..")

for build in "$native" "$target"; do
  for program in kolvdos kolvos2; do
    [ -x "$build/$program" ] || { echo "no $build/$program: build it first" >&2; exit 2; }
  done
done
[ -x "$native/tools/binkd_loggen" ] || { echo "no $native/tools/binkd_loggen: build it first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kolv-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/logs"

# Every log is copied under one folder so that both builds are given the
# same name (it appears in the report's header).
cp "$source_dir"/examples/*.log "$work/logs/"
cp "$source_dir"/tests/cross/logs/*.log "$work/logs/"
shared="$source_dir/../shared/logs"
if [ -d "$shared" ] && compgen -G "$shared/*" >/dev/null; then
  for log in "$shared"/*; do cp "$log" "$work/logs/shared-$(basename "$log")"; done
elif [ "${CI:-}" = true ]; then
  echo "the shared sample logs ($shared) are missing" >&2
  exit 1
else
  echo "note: no shared sample logs in $shared, compared without them" >&2
fi
loggen="$native/tools/binkd_loggen"
"$loggen" --seed 3 --bytes 4M --nodes 3000 --crlf --out "$work/logs/gen-3000-nodes-crlf.log"
"$loggen" --seed 5 --bytes 2M --nodes 300 --out "$work/logs/gen-300-nodes.log"
"$loggen" --seed 7 --bytes 3000000 --nodes 40 --out "$work/logs/gen-40-nodes.log"

# run OUTDIR PROGRAM... : one run with the log by name, one from standard
# input, each in a folder of its own below OUTDIR.
run() {
  local out=$1 log=$2
  shift 2
  for mode in named stdin; do
    local dir="$out/$mode"
    mkdir -p "$dir"
    local status=0
    if [ "$mode" = named ]; then
      (cd "$work" && "$@" "logs/$log" "$dir/report.txt" >"$dir/stdout" 2>"$dir/stderr") || status=$?
    else
      (cd "$work" && "$@" "" "$dir/report.txt" <"$work/logs/$log" >"$dir/stdout" 2>"$dir/stderr") || status=$?
    fi
    echo "$status" >"$dir/exit"
  done
}

differences=0
cases=0
for log_path in "$work"/logs/*; do
  log=$(basename "$log_path")
  for program in kolvdos kolvos2; do
    run "$work/native/$log/$program" "$log" "$native/$program"
    run "$work/target/$log/$program" "$log" "${emulator[@]}" "$target/$program"
    for mode in named stdin; do
      cases=$((cases + 1))
      a="$work/native/$log/$program/$mode"
      b="$work/target/$log/$program/$mode"
      for part in stdout stderr exit report.txt; do
        if [ -e "$a/$part" ] || [ -e "$b/$part" ]; then
          if ! cmp -s "$a/$part" "$b/$part" 2>/dev/null; then
            echo "DIFFERENT: $program, $log ($mode): $part"
            cmp "$a/$part" "$b/$part" 2>&1 | head -3 | sed 's/^/    /' || true
            differences=$((differences + 1))
          fi
        fi
      done
    done
  done
done

echo "$cases runs compared ($(ls "$work/logs" | wc -l) logs, both programs, by name and from standard input): $differences differences"
[ "$differences" -eq 0 ]
