#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them for a while
# on a copy of its seed corpus, so that a run leaves the repository as it
# was. Exits non-zero when a target finds a crash or a broken rule.
#
#   bash fuzz/run_fuzz.sh [--seconds N] [--jobs J]
#
# --seconds N  time per target (default 60)
# --jobs J     build jobs, and libFuzzer workers per target when J > 1 (default 1)
# Environment: KOLV_FUZZ_BUILD_DIR (default <repo>/build-fuzz),
#              KOLV_FUZZ_ARTIFACTS (where crash inputs go; default a temporary directory).
set -euo pipefail

seconds=60
jobs=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --seconds=*) seconds="${1#*=}"; shift ;;
    --jobs) jobs="${2:?--jobs needs a number}"; shift 2 ;;
    --jobs=*) jobs="${1#*=}"; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "run_fuzz.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "run_fuzz.sh: --seconds wants a positive number" >&2; exit 2; }
[[ "$jobs" =~ ^[0-9]+$ && "$jobs" -gt 0 ]] || { echo "run_fuzz.sh: --jobs wants a positive number" >&2; exit 2; }

fuzz_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_dir="$(dirname "$fuzz_dir")"
build_dir="${KOLV_FUZZ_BUILD_DIR:-$repo_dir/build-fuzz}"

# clang with the libFuzzer runtime; installed when missing.
can_link_fuzzer() {
  local probe
  probe="$(mktemp -d)"
  printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
  local ok=1
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || ok=0
  rm -rf "$probe"
  [[ $ok -eq 1 ]]
}
install_packages() {
  local sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$@"
}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "== installing clang"
  install_packages clang
fi
if ! can_link_fuzzer; then
  # The runtime of the clang found: Debian names it by the major version.
  clang_major="$(clang++ -dumpversion | cut -d. -f1)"
  echo "== installing the libFuzzer runtime of clang $clang_major"
  install_packages "libclang-rt-$clang_major-dev"
  can_link_fuzzer || { echo "run_fuzz.sh: clang cannot link libFuzzer targets" >&2; exit 1; }
fi

echo "== building the fuzz targets in $build_dir"
CC=clang CXX=clang++ cmake -S "$fuzz_dir" -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$jobs"

work="$(mktemp -d "${TMPDIR:-/tmp}/kolv-fuzz.XXXXXX")"
artifacts="${KOLV_FUZZ_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
keep_work=0
cleanup() { [[ $keep_work -eq 1 ]] || rm -rf "$work"; }
trap cleanup EXIT

# target  corpus  longest input
targets=(
  "pipeline_fuzz pipeline 32768"
  "conversions_fuzz conversions 256"
  "extended_fuzz extended 64"
  "gzip_fuzz gzip 65536"
)

# gzip_fuzz's seeds, made afresh from the sample log: a byte that sets the
# size of the input pieces (0: 64 KiB), then gzip data of a few shapes.
make_gzip_seeds() {
  local folder=$1 log="$repo_dir/examples/binkd.log"
  { printf '\0'; gzip -c < "$log"; } >"$folder/one-member"
  { printf '\7'; head -c 3000 "$log" | gzip -c; gzip -c </dev/null; tail -c +3001 "$log" | gzip -9 -c; } >"$folder/members"
  { printf '\1'; head -c 2000 "$log" | gzip -1 -c; printf 'garbage'; } >"$folder/trailing-garbage"
  { printf '\3'; head -c 2000 "$log" | gzip -c; head -c 1000 /dev/zero; } >"$folder/zero-padding"
}
failed=()
for entry in "${targets[@]}"; do
  read -r target corpus max_len <<<"$entry"
  corpus_copy="$work/corpus-$corpus"
  mkdir -p "$corpus_copy"
  if [[ -d "$fuzz_dir/corpus/$corpus" ]]; then cp -R "$fuzz_dir/corpus/$corpus/." "$corpus_copy/"; fi
  if [[ $corpus == gzip ]]; then make_gzip_seeds "$corpus_copy"; fi
  options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=2560
           -print_final_stats=1 -artifact_prefix="$artifacts/$target-")
  [[ -f "$fuzz_dir/$corpus.dict" ]] && options+=(-dict="$fuzz_dir/$corpus.dict")
  [[ $jobs -gt 1 ]] && options+=(-fork="$jobs" -ignore_crashes=0)
  echo "== $target for $seconds s"
  set +e
  (cd "$work" && "$build_dir/$target" "${options[@]}" "$corpus_copy") >"$work/$target.log" 2>&1
  status=$?
  set -e
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" || true
  if [[ $status -ne 0 ]]; then
    failed+=("$target")
    echo "-- $target ended with status $status:" >&2
    tail -n 60 "$work/$target.log" >&2
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  keep_work=1
  echo "run_fuzz.sh: findings in: ${failed[*]}" >&2
  echo "run_fuzz.sh: logs and crash inputs kept in $work (artifacts: $artifacts)" >&2
  ls -l "$artifacts" >&2 || true
  exit 1
fi
echo "== no findings"
