#!/usr/bin/env bash
# Builds the Debian package in a build folder, shows its control data and
# contents, unpacks it into a scratch root and runs kolvos2 from there on the
# sample log, and runs lintian on it: any lintian error fails the check.
# Usage: bash .ci/check_debian_package.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1

(cd "$build" && cpack -G DEB >/dev/null)
deb=$build/kolvenath_0.60a_$(dpkg --print-architecture).deb
dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"

fail() { echo "debian package: $*" >&2; exit 1; }
for path in usr/bin/kolvos2 usr/bin/kolvdos \
            usr/share/man/man1/kolvos2.1.gz usr/share/man/man1/kolvdos.1.gz \
            usr/share/doc/kolvenath/copyright usr/share/doc/kolvenath/changelog.Debian.gz; do
  grep -q " \./$path\$" <<<"$contents" || fail "$path missing"
done
dpkg-deb --field "$deb" Depends | grep -q 'libc6' || fail "Depends lacks libc6"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
for program in kolvos2 kolvdos; do
  file "$scratch/usr/bin/$program" | grep -q ', stripped' || fail "$program not stripped"
  zcat "$scratch/usr/share/man/man1/$program.1.gz" | grep -q "^\.TH ${program^^} 1 " \
    || fail "manual page of $program has another name"
done

# The packaged program writes the report of the unpackaged build, and the
# README shows that report.
"$scratch/usr/bin/kolvos2" examples/binkd.log "$scratch/report.txt" >/dev/null
"$build/kolvos2" examples/binkd.log "$scratch/expected.txt" >/dev/null
cmp "$scratch/report.txt" "$scratch/expected.txt" || fail "packaged kolvos2 writes another report"
iconv -f CP866 -t UTF-8 "$scratch/report.txt" | tr -d '\r' >"$scratch/report-utf8.txt"
awk '/^## The report$/ {inside = 1} inside && /^```$/ {if (block++) exit; next} block == 1' README.md \
  | diff - "$scratch/report-utf8.txt" || fail "README's sample report differs from the program's"
echo "kolvos2 from the package: report of examples/binkd.log as expected"

# Warnings and notes are shown; only errors fail the check.
status=0
report=$(lintian --fail-on error --display-info "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"
