#!/usr/bin/env bash
# Builds the Debian packages for amd64, arm64 and armhf with dpkg-buildpackage
# (-b, the suite's own stages run the tests), each from a copy of the tree in
# a scratch folder, since dpkg-buildpackage writes its results into the
# parent folder. Checks each with dpkg-deb and lintian, unpacks it, runs its
# programs (under qemu for ARM) on the sample log and compares their reports
# byte for byte with the amd64 package's, and verifies its systemd units. The
# package of this machine also runs its own tests (debian/tests) under
# autopkgtest, installed on this machine by the runner "null" and removed
# again afterwards.
# Usage: bash .ci/check_debian_package.sh [ARCH...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(amd64 arm64 armhf)

fail() { echo "debian package: $*" >&2; exit 1; }

# The release has one home; the package's changelog must carry it.
release=$(sed -n 's/^set(KOLV_RELEASE \(.*\))$/\1/p' cmake/version.cmake)
[ "$(dpkg-parsechangelog -S Version)" = "$release" ] ||
  fail "debian/changelog is at $(dpkg-parsechangelog -S Version), the release at $release"

scratch=$(mktemp -d)
native=$(dpkg --print-architecture)
# The package autopkgtest installed is removed again, unless it was
# installed before.
installed_before=$(dpkg-query -W -f='${Status}' kolvenath 2>/dev/null || true)
cleanup() {
  if [ -f "$scratch/autopkgtest-installed" ] && [ "$installed_before" != "install ok installed" ]; then
    dpkg --purge kolvenath >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The C compiler dpkg-buildpackage compares the target with: the programs are
# C++ alone, but without it dpkg warns that gcc's system type is not the
# target's.
cross_c_compiler_for() {
  case $1 in
    arm64) echo aarch64-linux-gnu-gcc ;;
    armhf) echo arm-linux-gnueabihf-gcc ;;
    *) fail "no cross compiler known for $1" ;;
  esac
}

emulator_for() {
  case $1 in
    "$native") ;;
    arm64) echo qemu-aarch64 ;;
    armhf) echo qemu-arm ;;
    *) fail "no emulator known for $1" ;;
  esac
}

for arch in "${architectures[@]}"; do
  echo "== Debian package for $arch"
  tree=$scratch/$arch/kolvenath-$release
  mkdir -p "$tree"
  git ls-files -z | xargs -0 cp --parents -t "$tree"
  profiles=nocheck
  build_environment=()
  if [ "$arch" != "$native" ]; then
    profiles=nocheck,cross
    build_environment=("CC=$(cross_c_compiler_for "$arch")")
  fi
  log=$scratch/$arch/build.log
  started=$(date +%s)
  if ! (cd "$tree" && env "${build_environment[@]}" dpkg-buildpackage -a"$arch" -b -us -uc -P"$profiles" -j2) >"$log" 2>&1; then
    tail -n 60 "$log"
    fail "dpkg-buildpackage for $arch failed"
  fi
  echo "built in $(( $(date +%s) - started )) s"
  # The warnings that look like faults and are none: the build silences them.
  if grep -E "Manually-specified variables were not used|Copying nocheck into DEB_BUILD_OPTIONS|does not match CC system type" "$log"; then
    fail "the build of $arch warns of what is no fault"
  fi
  deb=$scratch/$arch/kolvenath_${release}_$arch.deb
  [ -f "$deb" ] || fail "no $deb"
  dpkg-deb --info "$deb" | sed -n '/^ Package:/,/^ Description:/p'
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
  dpkg-deb --field "$deb" Depends | grep -q 'libc6' || fail "Depends of $arch lacks libc6 (shlibdeps)"
  dpkg-deb --field "$deb" Suggests | grep -qw 'crashmail' || fail "Suggests of $arch lacks crashmail"
  contents=$(dpkg-deb --contents "$deb")
  for path in usr/bin/kolvos2 usr/bin/kolvdos usr/bin/kolvenath-post etc/kolvenath/post.conf \
              usr/share/man/man1/kolvos2.1.gz usr/share/man/man1/kolvdos.1.gz usr/share/man/man1/kolvenath-post.1.gz \
              usr/share/man/ru/man1/kolvos2.1.gz usr/share/man/ru/man1/kolvdos.1.gz \
              usr/share/man/ru/man1/kolvenath-post.1.gz \
              lib/systemd/system/kolvenath-report.service lib/systemd/system/kolvenath-report.timer \
              usr/share/doc/kolvenath/copyright usr/share/doc/kolvenath/changelog.gz \
              usr/share/doc/kolvenath/README.md.gz \
              usr/share/doc/kolvenath/examples/binkd.log usr/share/doc/kolvenath/examples/crontab \
              usr/share/doc/kolvenath/examples/logrotate-binkd.fragment; do
    grep -q " \./$path\$" <<<"$contents" || fail "$path missing from the $arch package"
  done
  # The units have one home, /lib/systemd/system: no second copy among the examples.
  if grep -q 'examples/kolvenath-report\.' <<<"$contents"; then
    fail "the $arch package holds the units among its examples too"
  fi
  conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null || true)
  [ "$conffiles" = /etc/kolvenath/post.conf ] || fail "the conffiles of $arch are '$conffiles', not /etc/kolvenath/post.conf"
  # Never started by the package (that it does not enable them shows on the
  # installed package below), and a purge takes away what the sysop enabled.
  maintainer_scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst ./postrm 2>/dev/null || true)
  if grep -Eq 'deb-systemd-invoke (start|restart)' <<<"$maintainer_scripts"; then
    fail "the maintainer scripts of $arch start a unit"
  fi
  grep -q 'deb-systemd-helper purge' <<<"$maintainer_scripts" || fail "the postrm of $arch does not purge the units' state"

  lintian_report=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || {
    echo "$lintian_report"
    fail "lintian reports errors or warnings for $arch"
  }
  grep -v '^running with root privileges' <<<"$lintian_report" || true

  root=$scratch/$arch/root
  dpkg -x "$deb" "$root"
  # The units as systemd reads them where the package puts them, with the
  # system's own units beside them (the targets they refer to) and the
  # package's manual pages for their Documentation= lines.
  units_root=$scratch/$arch/units-root
  cp -a "$root" "$units_root"
  cp -a /lib/systemd/system/. "$units_root/lib/systemd/system/"
  MANPATH=$units_root/usr/share/man SYSTEMD_LOG_COLOR=0 systemd-analyze verify --root="$units_root" \
    kolvenath-report.service kolvenath-report.timer || fail "systemd-analyze verify finds faults in the units of $arch"
  echo "$arch: systemd-analyze verify passes the service and the timer"
  rm -rf "$units_root"
  sh -n "$root/usr/bin/kolvenath-post" || fail "kolvenath-post of $arch is not a valid shell script"
  # Debian's hardening, as hardening-check sees it in each program.
  for program in kolvos2 kolvdos; do
    hardening=$(hardening-check "$root/usr/bin/$program" 2>&1) || true
    echo "$hardening"
    for feature in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
                   'Read-only relocations' 'Immediate binding'; do
      grep -q "^ $feature: yes" <<<"$hardening" || fail "$program of $arch: $feature is not yes"
    done
  done
  emulator=$(emulator_for "$arch")
  # The same log name for every package: the report names its log.
  cp "$root/usr/share/doc/kolvenath/examples/binkd.log" "$scratch/binkd.log"
  for program in kolvos2 kolvdos; do
    # shellcheck disable=SC2086
    (cd "$scratch" && $emulator "$root/usr/bin/$program" binkd.log "$arch/$program.txt" >/dev/null) ||
      fail "$program of $arch failed on the sample log"
    if [ "$arch" != "${architectures[0]}" ]; then
      cmp "$scratch/${architectures[0]}/$program.txt" "$scratch/$arch/$program.txt" ||
        fail "$program of $arch writes another report than that of ${architectures[0]}"
    fi
  done
  if [ "$arch" = "$native" ]; then
    # The README opens with lines of the sample log's report (its first fenced
    # block): they stand in the program's report, in that order, one after
    # the other.
    "$root/usr/bin/kolvos2" examples/binkd.log "$scratch/readme-report.txt" >/dev/null
    iconv -f CP866 -t UTF-8 "$scratch/readme-report.txt" | tr -d '\r' >"$scratch/readme-report-utf8.txt"
    awk '/^```$/ {if (block++) exit; next} block == 1' README.md >"$scratch/readme-excerpt.txt"
    [ -s "$scratch/readme-excerpt.txt" ] || fail "README shows no lines of the sample report"
    first=$(grep -nxF -m 1 "$(head -n 1 "$scratch/readme-excerpt.txt")" "$scratch/readme-report-utf8.txt" | cut -d: -f1) ||
      fail "README's sample report lines are not in the program's report"
    tail -n "+$first" "$scratch/readme-report-utf8.txt" | head -n "$(wc -l <"$scratch/readme-excerpt.txt")" |
      diff "$scratch/readme-excerpt.txt" - || fail "README's sample report lines differ from the program's"
  fi
  echo "$arch: both programs write the report of the sample log$([ "$arch" = "${architectures[0]}" ] || echo ", byte for byte as ${architectures[0]}'s")"
  if [ "$arch" = "$native" ]; then
    if ! command -v autopkgtest >/dev/null; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends autopkgtest >/dev/null
    fi
    echo "== autopkgtest of the $arch package (runner null: installed on this machine, removed afterwards)"
    touch "$scratch/autopkgtest-installed"
    autopkgtest_log=$scratch/autopkgtest.log
    if ! autopkgtest --summary="$scratch/autopkgtest-summary" "$deb" "$tree" -- null >"$autopkgtest_log" 2>&1; then
      tail -n 40 "$autopkgtest_log"
      fail "autopkgtest of the $arch package failed"
    fi
    # The test's own lines, then autopkgtest's verdict.
    grep -E '^(kolvos2|kolvdos), ' "$autopkgtest_log" || fail "autopkgtest ran no comparison"
    grep -E '^kolvenath-post, ' "$autopkgtest_log" || fail "autopkgtest posted no report"
    cat "$scratch/autopkgtest-summary"
    if [ "$installed_before" != "install ok installed" ]; then
      # Installed afresh: the units are there, and neither is enabled.
      [ -f /lib/systemd/system/kolvenath-report.timer ] || fail "the installed package has no timer"
      if find /etc/systemd/system -name 'kolvenath-report.*' | grep -q .; then
        fail "installing the package enabled a unit: $(find /etc/systemd/system -name 'kolvenath-report.*')"
      fi
      dpkg --purge kolvenath >/dev/null
      rm "$scratch/autopkgtest-installed"
      for left in /lib/systemd/system/kolvenath-report.service /lib/systemd/system/kolvenath-report.timer \
                  /etc/kolvenath /usr/bin/kolvenath-post; do
        [ ! -e "$left" ] || fail "$left is left after the purge"
      done
      echo "$arch: installed with its units neither enabled nor started; purged without a trace"
    fi
  fi
done
