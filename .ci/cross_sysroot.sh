#!/usr/bin/env bash
# Unpacks a cross target's ISA-L (libisal2 and libisal-dev of a Debian
# architecture) into a folder of its own, for a cross build to find it there
# (-DKOLV_CROSS_SYSROOT=FOLDER) and for qemu to load it from there.
#
#   .ci/cross_sysroot.sh ARCH FOLDER
#
# Debian 12's libisal-dev is not multi-arch: installing libisal-dev:arm64
# would remove the amd64 one the native build uses, and the other way round.
# Unpacked with dpkg -x, nothing of the system changes; an unpacked folder is
# used again as it is.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ARCH FOLDER" >&2; exit 2; }
arch=$1
folder=$2
if compgen -G "$folder/usr/lib/*/libisal.so" >/dev/null && [ -f "$folder/usr/include/isa-l/igzip_lib.h" ]; then
  exit 0
fi
mkdir -p "$folder"
debs=$(mktemp -d)
trap 'rm -rf "$debs"' EXIT
download() { (cd "$debs" && apt-get download -qq "libisal2:$arch" "libisal-dev:$arch"); }
if ! download 2>/dev/null; then
  # The architecture's package lists are missing: add them.
  dpkg --add-architecture "$arch"
  apt-get update -qq
  download
fi
for deb in "$debs"/*.deb; do dpkg -x "$deb" "$folder"; done
echo "ISA-L for $arch unpacked into $folder"
